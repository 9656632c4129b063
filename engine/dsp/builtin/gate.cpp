/*
 * Opens when the louder channel, or the key if there is one, reaches the threshold, stays open for
 * a hold time and then fades to a fixed lower gain. Times become per-sample values using the rate
 * from prepare, so set_params must follow it.
 */
#include "engine/dsp/builtin/gate.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/minmax.h"

namespace dsp::builtin {

Gate::Gate() : traces_(3, 0) {}

void Gate::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void Gate::set_params(const ParamMap& params) noexcept {
  // Kept as linear amplitude so process can compare samples without a logarithm; -45 dB is about
  // 0.0056.
  threshold_ = fx::db_to_gain(fx::read(params, "threshold_db", -45.0f));
  closed_ = fx::db_to_gain(fx::read(params, "range_db", -40.0f));
  attack_ = fx::env_coef(dsp::fmaxf(fx::read(params, "attack_ms", 1.0f), 0.01f) * 0.001f, rate_);
  release_ = fx::env_coef(dsp::fmaxf(fx::read(params, "release_ms", 120.0f), 0.01f) * 0.001f, rate_);
  // Hold in samples: 60 ms at 48000 Hz is 2880.
  const float hold = fx::read(params, "hold_ms", 60.0f) * 0.001f * rate_;
  // A negative, huge or undefined product gives no hold or the longest one.
  hold_len_ = hold > 0.0f ? static_cast<std::uint64_t>(dsp::fminf(hold, 1.0e15f)) : 0;
}

void Gate::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const fx::Key key = fx::key_of(ctx, n);
  for (std::size_t i = 0; i < n; ++i) {
    const float a = dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i]));
    const float d = key ? dsp::fmaxf(std::fabs(key.left[i]), std::fabs(key.right[i])) : a;
    traces_.push(2, key ? d : 0.0f);
    float target;
    if (d >= threshold_) {
      // Each loud sample restarts the count, so the hold runs from the last one. A new hold length
      // takes effect here, not in a count already running.
      hold_ = hold_len_;
      target = 1.0f;
    } else if (hold_ > 0) {
      --hold_;
      target = 1.0f;
    } else {
      target = closed_;
    }
    gain_ = target + (target > gain_ ? attack_ : release_) * (gain_ - target);
    left[i] *= gain_;
    right[i] *= gain_;
    traces_.push(0, a);
    traces_.push(1, a * gain_);
  }
  traces_.tap->set_bin(0, -fx::level_db(gain_));
  traces_.tap->set_bin(1, key ? 1.0f : 0.0f);
}

void Gate::reset() noexcept {
  // Starts open, so sound right after a reset is not faded in.
  gain_ = 1.0f;
  hold_ = 0;
}

}  // namespace dsp::builtin
