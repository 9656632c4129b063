/*
 * Measures the mono level of a voice with a slow and a fast mean square and steers one common gain
 * for both channels toward the target level. process does this for each sample, reading the level
 * before the gain is applied, so the ride never reacts to itself. design derives the step sizes
 * and the high-pass from the sample rate and speed, and runs again when either changes.
 */
#include "engine/dsp/vocal_rhythm/rider.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp::vocal_rhythm::rider {

namespace {
// One-pole step per sample: 0.03 s at 48 kHz gives about 0.0007.
float rd_coef(float seconds, float sample_rate) noexcept {
  return 1.0f - std::exp(-1.0f / (seconds * sample_rate));
}
}  // namespace

Rider::Rider() : traces_(3, 0) {
  traces_.traces[2].reset = -std::numeric_limits<float>::infinity();
  traces_.set_sample_rate(sr_);
  design();
}

void Rider::design() noexcept {
  speed_coef_ = rd_coef(speed_ms_ * 0.001f, sr_);
  slow_coef_ = rd_coef(0.03f, sr_);
  fast_coef_ = rd_coef(0.008f, sr_);
  release_coef_ = rd_coef(0.04f, sr_);
  hp_.set(BiquadKind::HighPass, sr_, 80.0f, 0.707f, 0.0f);
}

void Rider::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  sr_ = sample_rate;
  traces_.set_sample_rate(sample_rate);
  design();
  reset();
}

void Rider::set_params(const ParamMap& params) noexcept {
  target_db_ = static_cast<float>(param_or(params, "target_db", -18));
  range_db_ = std::max(static_cast<float>(param_or(params, "range_db", 6)), 0.0f);
  gate_db_ = static_cast<float>(param_or(params, "gate_db", -50));
  out_target_ = std::pow(10.0f, static_cast<float>(param_or(params, "output_db", 0)) / 20.0f);
  voice_only_ = static_cast<float>(param_or(params, "voice_only", 1)) > 0.5f;
  const float speed = std::max(static_cast<float>(param_or(params, "speed_ms", 250)), 1.0f);
  // An unchanged speed skips the redesign. Settings read below this return would be missed, so the
  // others come first.
  if (std::fabs(speed - speed_ms_) <= 0.000001f) return;
  speed_ms_ = speed;
  design();
}

void Rider::reset() noexcept {
  ride_db_ = 0;
  hp_.clear();
  ms_slow_ = ms_fast_ = 0;
  gated_ = true;
  out_gain_ = out_target_;
}

void Rider::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) {
    float m = (left[i] + right[i]) * 0.5f;
    // The tiny offset keeps the filter out of subnormal numbers.
    if (voice_only_) m = hp_.step(m + 1e-18f);
    const float sq = m * m;
    ms_slow_ += (sq - ms_slow_) * slow_coef_;
    ms_fast_ += (sq - ms_fast_) * fast_coef_;
    const float slow_db = 10.0f * std::log10(std::max(ms_slow_, 1e-14f));
    const float fast_db = 10.0f * std::log10(std::max(ms_fast_, 1e-14f));
    // The fast level decides the gate, so it closes soon after a phrase ends. A boost then fades
    // toward 0 and does not lift the noise, while a cut stays for the next phrase.
    gated_ = fast_db < gate_db_;
    if (gated_) {
      if (ride_db_ > 0) ride_db_ -= ride_db_ * release_coef_;
    } else if (std::fabs(fast_db - slow_db) < 6.0f) {
      // With a target of -18 dB, a slow level of -27 and a range of 6, the wanted 9 dB becomes 6.
      const float desired = std::clamp(target_db_ - slow_db, -range_db_, range_db_);
      ride_db_ += (desired - ride_db_) * speed_coef_;
    }
    if (std::fabs(ride_db_) < 1e-6f) ride_db_ = 0;
    // A fixed step per sample, about 500 samples to settle most of the way: some 10 ms at 48 kHz.
    out_gain_ += (out_target_ - out_gain_) * 0.002f;
    const float g = out_gain_ * std::pow(10.0f, ride_db_ / 20.0f);
    left[i] *= g;
    right[i] *= g;
    // The level's floor, 1e-7 (-140 dB), as the detector's levels have it.
    const float rms = std::sqrt(std::max(ms_slow_, 1e-14f));
    traces_.push(0, rms);
    // The output trace is the detector level times the gain, not a measurement of the output, so
    // with voice_only it leaves out the lows too.
    traces_.push(1, rms * g);
    traces_.push(2, ride_db_);
  }
  hp_.settle();
  // Silence would otherwise walk the mean squares down into subnormal numbers.
  if (ms_slow_ < 1e-30f) ms_slow_ = 0;
  if (ms_fast_ < 1e-30f) ms_fast_ = 0;
  tap::FxTap& tap = *traces_.tap;
  tap.set_bin(0, ride_db_);
  tap.set_bin(1, gated_ ? 1.0f : 0.0f);
  tap.set_bin(2, 20.0f * std::log10(std::max(std::sqrt(std::max(ms_slow_, 1e-14f)), 1e-9f)));
}

}  // namespace dsp::vocal_rhythm::rider
