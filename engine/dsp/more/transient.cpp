#include "engine/dsp/more/transient.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"

namespace dsp::more {

Transient::Transient() : traces_(3, 0) {
  // The gain trace records the latest value of each interval, not the largest.
  traces_.traces[2].reset = -std::numeric_limits<float>::infinity();
}

void Transient::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void Transient::set_params(const ParamMap& params) noexcept {
  attack_db_ = fx::read(params, "attack_db", 0.0f);
  sustain_db_ = fx::read(params, "sustain_db", 0.0f);
}

void Transient::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  const float c03 = fx::env_coef(0.0003f, rate_);
  const float c18 = fx::env_coef(0.018f, rate_);
  const float c60 = fx::env_coef(0.06f, rate_);
  const float c450 = fx::env_coef(0.45f, rate_);
  const float c2 = fx::env_coef(0.002f, rate_);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i]));
    fast_ = x + (x > fast_ ? c03 : c60) * (fast_ - x);
    slow_ = x + (x > slow_ ? c18 : c60) * (slow_ - x);
    sustain_ = x + (x > sustain_ ? c03 : c450) * (sustain_ - x);
    const float fast_db = fx::level_db(fast_);
    const float slow_db = fx::level_db(slow_);
    const float sustain_db = fx::level_db(sustain_);
    // A full amount needs a 9 dB lead: the onset when the fast envelope leads the slow one,
    // the tail when the signal has fallen below the slowly released sustain envelope.
    const float attack = std::clamp((fast_db - slow_db) / 9.0f, 0.0f, 1.0f);
    const float sustain = std::clamp((sustain_db - fast_db) / 9.0f, 0.0f, 1.0f);
    const float target = attack * attack_db_ + sustain * sustain_db_;
    gain_ = target + c2 * (gain_ - target);
    const float g = fast_exp(gain_ * 0.11512925f);  // 10^(gain / 20)
    left[i] *= g;
    right[i] *= g;
    traces_.push(0, x);
    traces_.push(1, x * g);
    traces_.push(2, gain_);
  }
  fast_ = flush(fast_);
  slow_ = flush(slow_);
  sustain_ = flush(sustain_);
  gain_ = flush(gain_);
  traces_.tap->set_bin(0, gain_);
}

void Transient::reset() noexcept { fast_ = slow_ = sustain_ = gain_ = 0.0f; }

}  // namespace dsp::more
