/*
 * Mixes the input with a delayed copy of itself whose distance a triangle sweeps. For each frame
 * process reads both channels' lines, stores the input plus the previous frame's wet output at the
 * shared write position, and overwrites the buffers in place. prepare has to come first because it
 * sizes the lines; set_params only sets glide targets and plain settings, which process then
 * follows.
 */
#include "engine/dsp/modfx/flanger.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"

namespace dsp::modfx {

Flanger::Flanger() : traces_(2, 0) {
  // The same defaults as the fallbacks in set_params; change them together.
  const std::pair<Smoother*, float> initial[] = {{&zero_, 0.0f},     {&delay_ms_, 2.5f}, {&depth_, 0.8f},
                                                 {&feedback_, 0.5f}, {&spread_, 0.0f},   {&mix_, 0.5f}};
  for (const auto& [s, v] : initial) {
    s->set_target(v);
    s->set = false;
  }
}

void Flanger::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  // 1444 samples at 48 kHz. The farthest read in normal use is 20 ms, 960 samples: the 10 ms
  // centre plus a full 10 ms sweep.
  const std::size_t n = static_cast<std::size_t>(rate_ * 0.03f) + 4;
  for (auto& line : lines_) line.assign(n, 0.0f);
  for (Smoother* s : {&zero_, &delay_ms_, &depth_, &feedback_, &spread_, &mix_}) s->set_time(0.025f, rate_);
  traces_.set_sample_rate(rate_);
  reset();
}

void Flanger::set_params(const ParamMap& params) noexcept {
  rate_hz_ = fx::read(params, "rate_hz", 0.25f);
  sync_ = fx::read(params, "sync", 0.0f);
  through_zero_ = fx::read_switch(params, "through_zero", false);
  zero_.set_target(through_zero_ ? 1.0f : 0.0f);
  delay_ms_.set_target(fx::read(params, "delay_ms", 2.5f));
  depth_.set_target(fx::read(params, "depth", 0.8f));
  feedback_.set_target(fx::read(params, "feedback", 0.5f));
  // Degrees become cycles, the unit of the clock's phase: 90 gives 0.25.
  spread_.set_target(fx::read(params, "spread", 0.0f) / 360.0f);
  mix_.set_target(fx::read(params, "mix", 0.5f));
}

std::uint32_t Flanger::latency() const noexcept {
  // Has to equal the dry delay `centre` in process, 480 samples at 48 kHz, or the reported latency
  // no longer matches the sound.
  return through_zero_ ? static_cast<std::uint32_t>(std::lround(rate_ * 0.01f)) : 0u;
}

void Flanger::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t len = lines_[0].size();
  // Before prepare the lines are empty, so the audio passes through untouched.
  if (len == 0) return;
  const std::size_t n = std::min(left.size(), right.size());
  const Clock::Block clk = clock_.block(ctx, n, rate_, rate_hz_, sync_);
  const float m = rate_ * 0.001f;  // samples per millisecond
  const float centre = 10.0f * m;  // the through-zero dry delay
  const float longest = static_cast<float>(len) - 3.0f;
  float last_ms = 0.0f;
  float* io[2] = {left.data(), right.data()};
  // Glides, feedback memories, write position and lines in locals for the block: stores into
  // the buffers could otherwise alias them and make every sample reload them.
  Smoother delay_g = delay_ms_, depth_g = depth_, spread_g = spread_, zero_g = zero_, feedback_g = feedback_,
           mix_g = mix_;
  float fed[2] = {fed_[0], fed_[1]};
  float* lines[2] = {lines_[0].data(), lines_[1].data()};
  std::size_t w = write_;
  // Reads at `distance` behind the write position w, linearly interpolated (distance within
  // 0.5 .. len - 3, so q lies in (3, 2 len) and its truncation is its floor).
  const auto read_at = [len, &w](const float* line, double distance) noexcept {
    // Adding len keeps q positive. With len 1444, w 10 and distance 120.25, q is 1333.75: the
    // result lies three quarters of the way from sample 1333 to 1334.
    const double q = static_cast<double>(len) + static_cast<double>(w) - distance;
    const auto k = static_cast<std::size_t>(q);
    const std::size_t i0 = k >= len ? k - len : k;
    const std::size_t i1 = i0 + 1 == len ? 0 : i0 + 1;
    return line[i0] + static_cast<float>(q - static_cast<double>(k)) * (line[i1] - line[i0]);
  };
  constexpr std::size_t kRun = 64;
  std::array<float, kRun> in_peak, out_peak;
  std::size_t in_run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float delay_ms = delay_g.next();
    const float depth = depth_g.next();
    const float spread = spread_g.next();
    const float z = zero_g.next();
    const float feedback = feedback_g.next();
    const float mix = mix_g.next();
    const double phi = clk.start + clk.step * static_cast<double>(i);
    // Kept for the input peak, because the channel loop overwrites left[i] and right[i].
    const float xl = left[i];
    const float xr = right[i];
    for (int c = 0; c < 2; ++c) {
      const double p = frac(phi + static_cast<double>(spread) * c);
      // Runs from -1 at phase 0 to 1 at phase 0.5 and back.
      const float tri = static_cast<float>(1.0 - 4.0 * std::fabs(p - 0.5));
      // Sweeps down from delay_ms: 2.5 ms at depth 0.8 moves between 2.5 and 0.5 ms.
      const float d_normal = m * dsp::fmaxf(delay_ms * (1.0f - depth * (0.5f * tri + 0.5f)), 0.02f);
      // Sweeps to both sides of the dry delay: the same settings move between 8 and 12 ms.
      const float d_zero = centre + m * depth * delay_ms * tri;
      float d = std::clamp(z * d_zero + (1.0f - z) * d_normal, 0.5f, longest);
      if (!(d >= 0.5f)) d = 0.5f;  // a parameter that is not a number must not index the line
      if (c == 0) last_ms = d / m - 10.0f * z;
      float* line = lines[c];
      const float x = io[c][i];
      const float dry = z > 0.0f ? (1.0f - z) * x + z * read_at(line, centre) : x;
      const float wet = read_at(line, d);
      // fed still holds the previous frame's wet sample here, as it is replaced only on the next
      // line. The feedback has to stay below 1 in magnitude for the loop to die away.
      line[w] = x + feedback * fed[c];
      fed[c] = settle(wet);
      // The wet sign goes from 1 through 0 to -1 as z glides from 0 to 1. At z = 1, mix 0.5 and d
      // equal to centre, dry and wet are the same sample and cancel to 0.
      io[c][i] = (1.0f - mix) * dry + mix * (1.0f - 2.0f * z) * wet;
    }
    in_peak[in_run] = dsp::fmaxf(std::fabs(xl), std::fabs(xr));
    out_peak[in_run] = dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i]));
    // Peaks go out in runs of 64 and the block's end flushes the rest: 150 frames give 64, 64 and
    // 22.
    if (++in_run == kRun || i + 1 == n) {
      traces_.push_run(0, in_peak.data(), in_run);
      traces_.push_run(1, out_peak.data(), in_run);
      in_run = 0;
    }
    w = w + 1 == len ? 0 : w + 1;
  }
  // Every local copy has to be written back, or its glide would start over from the old value in
  // the next block.
  delay_ms_ = delay_g;
  depth_ = depth_g;
  spread_ = spread_g;
  zero_ = zero_g;
  feedback_ = feedback_g;
  mix_ = mix_g;
  fed_ = {fed[0], fed[1]};
  write_ = w;
  traces_.tap->set_bin(0, static_cast<float>(clock_.phase));
  traces_.tap->set_bin(1, clk.rate_hz);
  traces_.tap->set_bin(2, n == 0 ? 0.0f : last_ms);
}

void Flanger::reset() noexcept {
  // Filled in place, so the length set by prepare stays and nothing is allocated.
  for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
  write_ = 0;
  fed_ = {};
  clock_ = Clock{};
  for (Smoother* s : {&zero_, &delay_ms_, &depth_, &feedback_, &spread_, &mix_}) s->snap();
}

}  // namespace dsp::modfx
