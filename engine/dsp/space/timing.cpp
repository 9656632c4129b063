/*
 * Turns reverb settings into decay, build-up, reflection and pre-delay figures without running
 * audio. Algorithm 0 has its own formulas; 1 to 5 pick row algo - 1 of kAlgorithms, whose
 * milliseconds are stretched by the size. The map form of rt60 reads the settings for the numeric
 * one, which takes its filter pole from damping_pole. Only migrate writes to its map.
 */
#include "engine/dsp/space/timing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/space/algorithms.h"

namespace dsp::space {

namespace {

float size_scale(float size) noexcept { return std::clamp(size, 0.0f, 1.0f) + 0.5f; }

}  // namespace

int algo_of(const ParamMap& params) noexcept { return fx::read_choice(params, "algo", 0, 0, 5); }

float damping_pole(float log10_gain, float damping, float sample_rate) noexcept {
  // Written as a negated test so that a NaN damping gives 0 too.
  if (!(damping >= 0.001f)) return 0.0f;
  // The broadband gain already gives the plain decay, so the filter supplies only the extra loss:
  // damping 0.4 leaves the highs 0.66 of the decay, q about 0.515.
  const float q = 1.0f / (1.0f - 0.85f * dsp::fminf(damping, 1.0f)) - 1.0f;
  // Keeping k below 1 keeps the divisor 1 - g above zero.
  const float k = std::clamp(std::pow(10.0f, q * log10_gain), 0.0001f, 0.99999f);
  const float g = k * k;
  const float cw = std::cos(kTwoPi * dsp::fminf(0.45f * sample_rate, 8000.0f) / sample_rate);
  const float b = 1.0f - cw * g;
  // Solves (1 - p)^2 / (1 + p^2 - 2 p cw) = g; the roots multiply to 1, so the minus sign picks
  // the stable one.
  const float p = (b - std::sqrt(dsp::fmaxf(b * b - (1.0f - g) * (1.0f - g), 0.0f))) / (1.0f - g);
  return std::clamp(p, 0.0f, 0.999f);
}

float rt60(int algo, float size, float damping, float decay_s, float sample_rate, float freq_hz) noexcept {
  const float f = dsp::fminf(0.49f * sample_rate, dsp::fmaxf(freq_hz, 1.0f));
  const float cos_f = std::cos(kTwoPi * f / sample_rate);
  if (algo <= 0) {
    const float fb = classic_feedback(std::clamp(size, 0.0f, 1.0f));
    const float d = classic_damping(std::clamp(damping, 0.0f, 1.0f));
    const float u = std::clamp(fb * (1.0f - d) / std::sqrt(d * d + 1.0f - 2.0f * d * cos_f), 0.001f, 0.9995f);
    // One pass takes 1378/44100 s, about 31.2 ms; u = 0.9 then gives about 2.05 s.
    return (sample_rate * 1378.0f / 44100.0f) * -3.0f / sample_rate / std::log10(u);
  }
  const Algorithm& row = kAlgorithms[static_cast<std::size_t>(std::min(algo, 5) - 1)];
  const float mean_ms = std::accumulate(row.line_ms.begin(), row.line_ms.end(), 0.0f) / 8.0f;
  const float v = (row.inline_ap_ms + mean_ms) * size_scale(size) * 0.001f;
  const float decay = dsp::fmaxf(decay_s, 0.05f);
  // Spreads 60 dB over the passes: v = 0.09 s and decay 1.8 s make 20 passes of 3 dB, log_h =
  // -0.15.
  const float log_h = -3.0f * v / decay;
  const float pole = damping_pole(log_h, damping, sample_rate);
  const float h_f =
      std::clamp(std::pow(10.0f, log_h) * (1.0f - pole) / std::sqrt(pole * pole + 1.0f - 2.0f * pole * cos_f),
                 1e-6f, 0.99999f);
  return -3.0f * v / std::log10(h_f);
}

float rt60(const ParamMap& params, float sample_rate, float freq_hz) {
  return rt60(algo_of(params), fx::read(params, "size", 0.6f), fx::read(params, "damping", 0.4f),
              fx::read(params, "decay_s", 1.8f), sample_rate, freq_hz);
}

float build_secs(const ParamMap& params) {
  const int algo = algo_of(params);
  if (algo == 0) return 0.03f;
  const Algorithm& row = kAlgorithms[static_cast<std::size_t>(algo - 1)];
  const float diffusers = std::accumulate(row.diffuser_ms.begin(), row.diffuser_ms.end(), 0.0f);
  return size_scale(fx::read(params, "size", 0.6f)) * (diffusers + 2.0f * row.line_ms[0]) * 0.001f;
}

std::vector<std::pair<float, float>> early_taps(const ParamMap& params) {
  std::vector<std::pair<float, float>> taps;
  const int algo = algo_of(params);
  if (algo == 0) return taps;
  const Algorithm& row = kAlgorithms[static_cast<std::size_t>(algo - 1)];
  // Full level is reached at early 0.5; 0.25 gives half.
  const float level = dsp::fminf(2.0f * fx::read(params, "early", 0.5f), 1.0f) * row.early_level;
  const float z = size_scale(fx::read(params, "size", 0.6f));
  for (std::size_t j = 0; j < row.tap_ms.size(); ++j) {
    if (row.tap_gain[j] > 0.0f && level > 0.0f)
      taps.emplace_back(row.tap_ms[j] * z * 0.001f, fx::level_db(row.tap_gain[j] * level));
  }
  return taps;
}

double predelay_secs(const ParamMap& params, double bpm) {
  if (params.empty()) return 0.02;
  const double sync = param_or(params, "predelay_sync", 0.0);
  // Sync counts beats: 0.5 at 120 BPM is 0.25 s.
  if (sync > 0.0) return sync * 60.0 / std::max(bpm, 1.0);
  return param_or(params, "predelay_ms", 20.0) * 0.001;
}

bool migrate(ParamMap& params) {
  if (params.contains("algo")) return false;
  params.insert_or_assign("algo", 0.0);
  // try_emplace leaves a value the map already holds untouched.
  params.try_emplace("high_cut", 20000.0);
  params.try_emplace("duck", 0.0);
  params.try_emplace("predelay_sync", 0.0);
  return true;
}

}  // namespace dsp::space
