#include "engine/dsp/more/multiband.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"

namespace dsp::more {

namespace {
constexpr float kButterworthQ = 0.7071f;
}

void Multiband::Split::design(float rate, float freq) noexcept {
  for (Biquad& b : low) b.set(BiquadKind::LowPass, rate, freq, kButterworthQ, 0.0f);
  for (Biquad& b : high) b.set(BiquadKind::HighPass, rate, freq, kButterworthQ, 0.0f);
}

void Multiband::Split::settle() noexcept {
  for (Biquad* b : {&low[0], &low[1], &high[0], &high[1]}) b->settle();
}

void Multiband::Split::clear() noexcept {
  for (Biquad& b : low) b.clear();
  for (Biquad& b : high) b.clear();
}

Multiband::Bands Multiband::SignalChannel::split(float x) noexcept {
  const float low = low_split.lows(x);
  const float rest = low_split.highs(x);
  // The upper bands passed the upper crossover; the low band gets the same phase from its
  // all-pass (the sum of that crossover's two pairs).
  return {phase.lows(low) + phase.highs(low), high_split.lows(rest), high_split.highs(rest)};
}

Multiband::Bands Multiband::KeyChannel::split(float x) noexcept {
  const float low = low_split.lows(x);
  const float rest = low_split.highs(x);
  return {low, high_split.lows(rest), high_split.highs(rest)};
}

Multiband::Multiband() : traces_(6, 2) {}

void Multiband::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void Multiband::set_params(const ParamMap& params) noexcept {
  const float f_lo = fx::read(params, "low_freq", 150.0f);
  const float f_hi = dsp::fmaxf(fx::read(params, "high_freq", 3000.0f), 1.5f * f_lo);
  for (SignalChannel& c : sig_) {
    c.low_split.design(rate_, f_lo);
    c.high_split.design(rate_, f_hi);
    c.phase.design(rate_, f_hi);
  }
  for (KeyChannel& c : key_) {
    c.low_split.design(rate_, f_lo);
    c.high_split.design(rate_, f_hi);
  }
  static constexpr const char* kNames[3][3] = {{"low_threshold_db", "low_ratio", "low_gain_db"},
                                               {"mid_threshold_db", "mid_ratio", "mid_gain_db"},
                                               {"high_threshold_db", "high_ratio", "high_gain_db"}};
  for (std::size_t b = 0; b < 3; ++b) {
    bands_[b].threshold = fx::read(params, kNames[b][0], -20.0f);
    bands_[b].ratio = dsp::fmaxf(fx::read(params, kNames[b][1], 2.0f), 1.0f);
    bands_[b].gain = fx::db_to_gain(fx::read(params, kNames[b][2], 0.0f));
  }
  attack_ = fx::env_coef(dsp::fmaxf(fx::read(params, "attack_ms", 15.0f), 0.01f) * 0.001f, rate_);
  release_ = fx::env_coef(dsp::fmaxf(fx::read(params, "release_ms", 150.0f), 0.01f) * 0.001f, rate_);
}

void Multiband::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const fx::Key key = fx::key_of(ctx, n);
  std::array<float, 3> peak{};
  tap::Ring& in_ring = traces_.tap->ring(6);
  tap::Ring& out_ring = traces_.tap->ring(7);
  for (std::size_t i = 0; i < n; ++i) {
    std::array<float, 3> key_level{};
    if (key) {
      const Bands kl = key_[0].split(key.left[i]);
      const Bands kr = key_[1].split(key.right[i]);
      key_level = {dsp::fmaxf(std::fabs(kl.low), std::fabs(kr.low)),
                   dsp::fmaxf(std::fabs(kl.mid), std::fabs(kr.mid)),
                   dsp::fmaxf(std::fabs(kl.high), std::fabs(kr.high))};
    }
    in_ring.write(0.5f * (left[i] + right[i]));
    const Bands l = sig_[0].split(left[i]);
    const Bands r = sig_[1].split(right[i]);
    const std::array<float, 3> band_l = {l.low, l.mid, l.high};
    const std::array<float, 3> band_r = {r.low, r.mid, r.high};
    float out_l = 0.0f;
    float out_r = 0.0f;
    for (std::size_t b = 0; b < 3; ++b) {
      Band& band = bands_[b];
      const float level = key ? key_level[b] : dsp::fmaxf(std::fabs(band_l[b]), std::fabs(band_r[b]));
      peak[b] = dsp::fmaxf(peak[b], level);
      traces_.push(3 + b, level);
      const float over = dsp::fmaxf(fx::level_db(level) - band.threshold, 0.0f);
      const float target = over * (1.0f - 1.0f / band.ratio);
      band.reduction =
          settle(target + (target > band.reduction ? attack_ : release_) * (band.reduction - target));
      traces_.push(b, band.reduction);
      const float g = band.gain * fx::db_to_gain(-band.reduction);
      out_l += band_l[b] * g;
      out_r += band_r[b] * g;
    }
    left[i] = out_l;
    right[i] = out_r;
    out_ring.write(0.5f * (out_l + out_r));
  }
  // Filter memories that have died away are set to exactly 0, so silence never turns into
  // subnormal numbers.
  for (SignalChannel& c : sig_) {
    for (Split* s : {&c.low_split, &c.high_split, &c.phase}) s->settle();
  }
  for (KeyChannel& c : key_) {
    for (Split* s : {&c.low_split, &c.high_split}) s->settle();
  }
  for (std::size_t b = 0; b < 3; ++b) {
    traces_.tap->set_bin(b, bands_[b].reduction);
    traces_.tap->set_bin(3 + b, n == 0 ? -180.0f : fx::level_db(peak[b]));
  }
}

void Multiband::reset() noexcept {
  for (Band& b : bands_) b.reduction = 0.0f;
  for (SignalChannel& c : sig_) {
    c.low_split.clear();
    c.high_split.clear();
    c.phase.clear();
  }
  for (KeyChannel& c : key_) {
    c.low_split.clear();
    c.high_split.clear();
  }
}

}  // namespace dsp::more
