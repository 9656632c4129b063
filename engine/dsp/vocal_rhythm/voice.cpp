/*
 * Wraps the Tune device with a drive stage, a dry/wet mix and an output gain. set_params
 * translates the few controls here into the Tune's full parameter map, held in tune_values_ and
 * copied out by fill_tune_map. process stores the dry input, runs the Tune in place, then drives
 * its output and blends it with the dry signal delayed by latency_. That value is therefore read
 * again whenever the Tune is configured.
 */
#include "engine/dsp/vocal_rhythm/voice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include "engine/dsp/param_tables.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tune/keys.h"

namespace dsp::vocal_rhythm::voice {

namespace {

// The keys of the Tune's map, in the order of Voice::tune_values_.
constexpr std::string_view k_vc_keys[Voice::k_tune_keys] = {
    "hard_tune", "voice",   "key",     "scale",     "follow_project", "_pkey",  "_pscale", "speed_ms",
    "humanize",  "vibrato", "amount",  "tolerance", "transpose",      "detune", "formant", "mix",
    "mode",      "note_c",  "note_cs", "note_d",    "note_ds",        "note_e", "note_f",  "note_fs",
    "note_g",    "note_gs", "note_a",  "note_as",   "note_b"};
// Indexes into k_vc_keys, so both lists must change together. The twelve note names have to stay
// last and in order, because set_params reaches them as k_note_c + i.
enum VcKey : std::size_t {
  k_hard,
  k_voice,
  k_key,
  k_scale,
  k_follow,
  k_pkey,
  k_pscale,
  k_speed,
  k_humanize,
  k_vibrato,
  k_amount,
  k_tolerance,
  k_transpose,
  k_detune,
  k_formant,
  k_mix,
  k_mode,
  k_note_c
};

float vc_param(const ParamMap& params, std::string_view name, double fallback) noexcept {
  return static_cast<float>(param_or(params, name, fallback));
}

// tanh with first-order antiderivative anti-aliasing.
float vc_saturate(float x, float prev) noexcept {
  // The antiderivative ln(cosh v), written so that large v does not overflow cosh.
  const auto anti = [](float v) {
    const float a = std::fabs(v);
    return a + std::log1p(std::exp(-2.0f * a)) - 0.69314718f;
  };
  // For nearly equal samples the quotient below would be 0 / 0 or mostly rounding error, so tanh
  // at the midpoint stands in. A step from 0 to 1 takes the quotient and gives about 0.43.
  if (std::fabs(x - prev) < 0.0001f) return std::tanh((x + prev) * 0.5f);
  return (anti(x) - anti(prev)) / (x - prev);
}

}  // namespace

Voice::Voice() : dry_l_(8192, 0.0f), dry_r_(8192, 0.0f), dry_mask_(8191) {
  fill_tune_map();
  set_params(spec_defaults(tables::voice_params));
}

void Voice::fill_tune_map() noexcept {
  std::array<ParamPair, k_tune_keys> pairs;
  for (std::size_t i = 0; i < k_tune_keys; ++i) pairs[i] = {k_vc_keys[i], tune_values_[i]};
  tune_map_.fill(pairs);
}

void Voice::set_params(const ParamMap& params) noexcept {
  const double p = std::clamp(param_or(params, "pitch", 0), -12.0, 12.0);
  const bool quantize = tune::switch_on(param_or(params, "quantize", 0));
  const bool robot = tune::switch_on(param_or(params, "robot", 0));
  const bool retune = quantize || robot;
  // The project key is kept in members, so a map without "_pkey" leaves the last one in force. A
  // key without a scale gets scale 2.
  if (const auto pkey = params.find("_pkey"); pkey != params.end()) {
    project_key_ = pkey->second;
    const auto pscale = params.find("_pscale");
    project_scale_ = pscale == params.end() ? 2.0 : pscale->second;
  }
  auto& v = tune_values_;
  v[k_pkey] = project_key_;
  v[k_pscale] = project_scale_;
  v[k_voice] = param_or(params, "voice", 1);
  v[k_mode] = param_or(params, "mode", 0);
  v[k_transpose] = p;
  v[k_formant] = std::clamp(param_or(params, "formant", 0), -12.0, 12.0);
  // The blend with the dry signal happens in process, after the drive, so the Tune itself has to
  // deliver wet signal only.
  v[k_mix] = 1;
  v[k_tolerance] = 0;
  v[k_humanize] = 0;
  // With retune the grid is offset by the shift, so the shifted voice lands on the key
  // even for a fractional shift.
  v[k_detune] = retune ? -100.0 * p : 0.0;
  v[k_amount] = retune ? 1 : 0;
  v[k_hard] = robot ? 1 : 0;
  // Robot takes precedence over quantize: speed 0 with hard tuning, against 12 for quantize alone.
  v[k_speed] = quantize && !robot ? 12 : 0;
  v[k_vibrato] = robot ? 0 : 1;
  if (robot) {
    // Robot ignores the project and builds a custom scale with a single note, so every pitch has
    // one place to go. Note 9 switches on "note_a" and the other eleven off.
    v[k_follow] = 0;
    v[k_scale] = tune::k_custom_scale;
    const int note = tune::rounded(param_or(params, "robot_note", 9), 0, 11);
    for (int i = 0; i < 12; ++i) v[k_note_c + static_cast<std::size_t>(i)] = i == note ? 1 : 0;
  } else {
    v[k_follow] = param_or(params, "follow_project", 1);
    v[k_key] = param_or(params, "key", 0);
    v[k_scale] = std::clamp(param_or(params, "scale", 0), 0.0, 12.0);
  }
  // The order matters: the map is filled from tune_values_, the Tune reads the map, and only then
  // is its latency asked for.
  fill_tune_map();
  tune_.set_params(tune_map_);
  latency_ = tune_.latency();
  drive_ = std::clamp(vc_param(params, "drive_db", 0), 0.0f, 36.0f);
  mix_ = std::clamp(vc_param(params, "mix", 1), 0.0f, 1.0f);
  out_gain_ = std::pow(10.0f, vc_param(params, "output_db", 0) / 20.0f);
}

void Voice::prepare(float sample_rate, std::uint32_t max_block) {
  sr_ = sample_rate;
  tune_.prepare(sample_rate, max_block);
  tune_.set_params(tune_map_);
  latency_ = tune_.latency();
  // Room for a whole block plus 25 ms of delay, because process writes the block before it reads
  // the delayed samples. At 96 kHz with blocks of 2048 that is 4448, rounded up to 8192. The power
  // of two lets dry_mask_ wrap the index with a single AND.
  const std::size_t want = max_block + static_cast<std::size_t>(0.025f * sample_rate);
  const std::size_t d = std::max<std::size_t>(4096, std::bit_ceil(want));
  dry_l_.assign(d, 0.0f);
  dry_r_.assign(d, 0.0f);
  dry_mask_ = d - 1;
  coef_ = 1.0f - std::exp(-1.0f / std::max(0.02f * sample_rate, 1.0f));
  reset();
}

void Voice::reset() noexcept {
  tune_.reset();
  std::fill(dry_l_.begin(), dry_l_.end(), 0.0f);
  std::fill(dry_r_.begin(), dry_r_.end(), 0.0f);
  write_ = 0;
  prev_l_ = prev_r_ = 0;
  // The smoothed values start at their targets, so nothing glides after a reset.
  drive_smooth_ = drive_;
  mix_smooth_ = mix_;
  gain_smooth_ = out_gain_;
}

void Voice::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  // The dry copy must be taken first, since the Tune overwrites the spans.
  for (std::size_t i = 0; i < n; ++i) {
    dry_l_[(write_ + i) & dry_mask_] = left[i];
    dry_r_[(write_ + i) & dry_mask_] = right[i];
  }
  tune_.process(left.first(n), right.first(n), ctx);
  // At rest the Tune's output passes through untouched. Testing the smoothed values as well as the
  // targets lets a glide back to neutral finish before the stage drops out.
  const bool at_rest = !(drive_ > 0 || drive_smooth_ > 0.0001f || mix_ < 1 || mix_smooth_ < 0.999999f ||
                         std::fabs(out_gain_ - 1) > 0.000001f || std::fabs(gain_smooth_ - 1) > 0.000001f);
  if (!at_rest) {
    const auto follow = [this](float& value, float target) {
      if (std::fabs(target - value) < 1e-7f) {
        value = target;
      } else {
        value += coef_ * (target - value);
      }
    };
    const auto drive_one = [this](float wet, float& prev) {
      const float k = std::pow(10.0f, drive_smooth_ / 20.0f);
      // Without drive the history is cleared, so the saturator later starts from 0 rather than
      // from an old sample.
      if (drive_smooth_ <= 0.0001f) {
        prev = 0;
        return wet;
      }
      const float x = k * wet;
      const float s = vc_saturate(x, prev);
      prev = x;
      // Amplitude 0.25 comes out of the saturator at about its input level; the blend brings
      // the saturation in over the first 6 dB.
      return wet + std::min(drive_smooth_ / 6.0f, 1.0f) * (s * 0.25f / std::tanh(0.25f * k) - wet);
    };
    for (std::size_t i = 0; i < n; ++i) {
      follow(drive_smooth_, drive_);
      follow(mix_smooth_, mix_);
      follow(gain_smooth_, out_gain_);
      // Adding the buffer size first keeps the difference from going below zero: size 4096,
      // position 0 and latency 1000 read index 3096. Dry and wet then line up in time; otherwise a
      // partial mix would comb filter.
      const std::size_t at = (dry_mask_ + 1 + write_ + i - latency_) & dry_mask_;
      const float wl = drive_one(left[i], prev_l_);
      const float wr = drive_one(right[i], prev_r_);
      left[i] = gain_smooth_ * (dry_l_[at] + mix_smooth_ * (wl - dry_l_[at]));
      right[i] = gain_smooth_ * (dry_r_[at] + mix_smooth_ * (wr - dry_r_[at]));
    }
  }
  // Advances at rest too, so the dry history has no gap when the mix is next turned down.
  write_ = (write_ + n) & dry_mask_;
}

}  // namespace dsp::vocal_rhythm::voice
