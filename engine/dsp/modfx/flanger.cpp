#include "engine/dsp/modfx/flanger.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"

namespace dsp::modfx {

Flanger::Flanger() : traces_(2, 0) {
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
  spread_.set_target(fx::read(params, "spread", 0.0f) / 360.0f);
  mix_.set_target(fx::read(params, "mix", 0.5f));
}

std::uint32_t Flanger::latency() const noexcept {
  return through_zero_ ? static_cast<std::uint32_t>(std::lround(rate_ * 0.01f)) : 0u;
}

float Flanger::read(const std::vector<float>& line, double distance) const noexcept {
  const std::size_t n = line.size();
  // distance is within 0.5 .. n - 3 and write_ below n, so q lies in (3, 2n) and its
  // truncation is its floor.
  const double q = static_cast<double>(n) + static_cast<double>(write_) - distance;
  const auto k = static_cast<std::size_t>(q);
  const std::size_t i0 = k >= n ? k - n : k;
  const std::size_t i1 = i0 + 1 == n ? 0 : i0 + 1;
  return line[i0] + static_cast<float>(q - static_cast<double>(k)) * (line[i1] - line[i0]);
}

void Flanger::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t len = lines_[0].size();
  if (len == 0) return;
  const std::size_t n = std::min(left.size(), right.size());
  const Clock::Block clk = clock_.block(ctx, n, rate_, rate_hz_, sync_);
  const float m = rate_ * 0.001f;  // samples per millisecond
  const float centre = 10.0f * m;  // the through-zero dry delay
  const float longest = static_cast<float>(len) - 3.0f;
  float last_ms = 0.0f;
  float* io[2] = {left.data(), right.data()};
  for (std::size_t i = 0; i < n; ++i) {
    const float delay_ms = delay_ms_.next();
    const float depth = depth_.next();
    const float spread = spread_.next();
    const float z = zero_.next();
    const float feedback = feedback_.next();
    const float mix = mix_.next();
    const double phi = clk.start + clk.step * static_cast<double>(i);
    const float xl = left[i];
    const float xr = right[i];
    for (int c = 0; c < 2; ++c) {
      const double p = frac(phi + static_cast<double>(spread) * c);
      const float tri = static_cast<float>(1.0 - 4.0 * std::fabs(p - 0.5));
      const float d_normal = m * dsp::fmaxf(delay_ms * (1.0f - depth * (0.5f * tri + 0.5f)), 0.02f);
      const float d_zero = centre + m * depth * delay_ms * tri;
      float d = std::clamp(z * d_zero + (1.0f - z) * d_normal, 0.5f, longest);
      if (!(d >= 0.5f)) d = 0.5f;  // a parameter that is not a number must not index the line
      if (c == 0) last_ms = d / m - 10.0f * z;
      std::vector<float>& line = lines_[c];
      const float x = io[c][i];
      const float dry = z > 0.0f ? (1.0f - z) * x + z * read(line, centre) : x;
      const float wet = read(line, d);
      line[write_] = x + feedback * fed_[c];
      fed_[c] = settle(wet);
      io[c][i] = (1.0f - mix) * dry + mix * (1.0f - 2.0f * z) * wet;
    }
    traces_.push(0, dsp::fmaxf(std::fabs(xl), std::fabs(xr)));
    traces_.push(1, dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i])));
    write_ = write_ + 1 == len ? 0 : write_ + 1;
  }
  traces_.tap->set_bin(0, static_cast<float>(clock_.phase));
  traces_.tap->set_bin(1, clk.rate_hz);
  traces_.tap->set_bin(2, n == 0 ? 0.0f : last_ms);
}

void Flanger::reset() noexcept {
  for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
  write_ = 0;
  fed_ = {};
  clock_ = Clock{};
  for (Smoother* s : {&zero_, &delay_ms_, &depth_, &feedback_, &spread_, &mix_}) s->snap();
}

}  // namespace dsp::modfx
