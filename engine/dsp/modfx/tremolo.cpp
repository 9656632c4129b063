/*
 * Turns a clocked oscillator into a smoothed gain per channel and multiplies the audio by it.
 * set_params stores targets and derives the corner filter from the rate that prepare saved, so
 * parameters have to be set again after a rate change. process gets its phase from the clock for
 * each block, while the two gains and the parameter smoothers carry over between blocks.
 */
#include "engine/dsp/modfx/tremolo.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/dsp/fast_trig.h"
#include "engine/dsp/minmax.h"

namespace dsp::modfx {

namespace {

// The oscillator, -1..+1, for a phase 0 <= p < 1.
float wave(int shape, double p) noexcept {
  switch (shape) {
    case 1:
      // Triangle: p = 0 gives -1, p = 0.25 gives 0 and p = 0.5 gives +1, so it peaks at the same
      // phase as the sine.
      return static_cast<float>(1.0 - 4.0 * std::abs(p - 0.5));
    case 2:
      return p < 0.5 ? 1.0f : -1.0f;
    case 3:
      return static_cast<float>(1.0 - 2.0 * p);
    default:  // sine: -1 at p = 0, +1 at p = 0.5
      return -fast_cos_turns(static_cast<float>(p));
  }
}

}  // namespace

Tremolo::Tremolo() : traces_(2, 0) {}

void Tremolo::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  for (Smoother* s : {&depth_, &offset_, &mix_}) s->set_time(0.015f, rate_);
  traces_.set_sample_rate(rate_);
  reset();
}

void Tremolo::set_params(const ParamMap& params) noexcept {
  rate_hz_ = fx::read(params, "rate_hz", 4.0f);
  sync_ = fx::read(params, "sync", 0.0f);
  shape_ = fx::read_choice(params, "shape", 0, 0, 3);
  depth_.set_target(fx::read(params, "depth", 0.6f));
  offset_.set_target(fx::read(params, "phase", 0.0f) / 360.0f);
  mix_.set_target(fx::read(params, "mix", 1.0f));
  // The 0.05 ms floor keeps the divisor below above zero. At 48 kHz the default 2 ms is 96
  // samples, so corner_ is about 0.0104.
  const float t = dsp::fmaxf(fx::read(params, "smooth_ms", 2.0f), 0.05f) * 0.001f;
  corner_ = 1.0f - std::exp(-1.0f / (t * rate_));
}

void Tremolo::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const Clock::Block clk = clock_.block(ctx, n, rate_, rate_hz_, sync_);
  // The meters' values of a chunk go to the traces together.
  constexpr std::size_t kChunk = 64;
  std::array<float, kChunk> in_peak, out_peak;
  const int shape = shape_;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const std::size_t len = std::min(kChunk, n - chunk);
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      const float offset = offset_.next();
      // Computed from the block start rather than accumulated, so rounding does not build up. The
      // result is not wrapped, hence frac below.
      const double phi = clk.start + clk.step * static_cast<double>(i);
      const float vl = wave(shape, frac(phi));
      const float depth = depth_.next();
      const float mix = mix_.next();
      // The oscillator only cuts: at depth 0.6 the target is 1 for a wave of +1 and 0.4 for -1.
      // The gain then moves towards it by the fraction corner_.
      gain_l_ += corner_ * ((1.0f - depth * (1.0f - vl) / 2.0f) - gain_l_);
      const float vr = wave(shape, frac(phi + offset));
      gain_r_ += corner_ * ((1.0f - depth * (1.0f - vr) / 2.0f) - gain_r_);
      const float xl = left[i];
      const float xr = right[i];
      left[i] = xl * ((1.0f - mix) + mix * gain_l_);
      right[i] = xr * ((1.0f - mix) + mix * gain_r_);
      in_peak[j] = dsp::fmaxf(std::fabs(xl), std::fabs(xr));
      out_peak[j] = dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i]));
    }
    traces_.push_run(0, in_peak.data(), len);
    traces_.push_run(1, out_peak.data(), len);
  }
  traces_.tap->set_bin(0, static_cast<float>(clock_.phase));
  traces_.tap->set_bin(1, clk.rate_hz);
  traces_.tap->set_bin(2, gain_l_);
  traces_.tap->set_bin(3, gain_r_);
}

void Tremolo::reset() noexcept {
  gain_l_ = gain_r_ = 1.0f;
  clock_ = Clock{};
  for (Smoother* s : {&depth_, &offset_, &mix_}) s->snap();
}

}  // namespace dsp::modfx
