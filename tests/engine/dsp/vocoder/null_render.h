#pragma once
// Doder's sound held to a recording of its own output: the device renders a sung voice in
// 64-frame blocks and a few stretches of its output are compared with stored ones. The
// difference is given in dB below the recording's energy (a null test): tuning the inner
// loops may change the rounding, never the sound. The benchmark reports the same figure.

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/support/device_signals.h"
#include "tests/support/sung_voice.h"

namespace doder_null {

struct Case {
  const char* label;
  std::vector<std::pair<const char*, double>> changes;
};

struct Reference {
  const char* label;
  std::vector<float> left, right;
};

constexpr float k_rate = 48000;
// Stretches of 512 frames at these starts (in the second half of each sung note).
constexpr std::size_t k_starts[] = {30000, 80000, 130000, 180000};
constexpr std::size_t k_length = 512;

// The defaults (the super-saw choir on the voice's notes, 20 bands) and a wider setting:
// 32 bands, a formant shift, full width, tilt, a plain detuned saw.
inline const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"defaults", {}},
      {"32 bands shifted",
       {{"bands", 32}, {"formant", 5}, {"width", 1}, {"tilt_db", 6}, {"wave", 0}, {"sharpness", 0.8}}},
  };
  return all;
}

// Four sung notes with vibrato and glides, one second each (as the benchmark sings them).
inline std::vector<float> voice() {
  const test::SungNote notes[] = {{57.3, 1.0}, {60.6, 1.0, 0.08}, {64.2, 1.0, 0.05}, {62.1, 1.0, 0.1}};
  return test::sung_voice(notes, k_rate, {.vibrato_cents = 25});
}

inline void render(const Case& c, std::vector<float>& left, std::vector<float>& right) {
  auto device = dsp::create("vocoder");
  device->prepare(k_rate, 1024);
  dsp::ParamMap params = dsp::default_params("vocoder");
  for (const auto& [name, value] : c.changes) params.insert_or_assign(name, value);
  device->set_params(params);
  left = voice();
  right = left;
  dsp::BlockCtx ctx;
  ctx.playing = true;
  test::run(*device, left, right, 64, ctx);
}

// The stored stretches of one channel, one after another.
inline std::vector<float> stretches(const std::vector<float>& channel) {
  std::vector<float> out;
  for (std::size_t start : k_starts)
    out.insert(out.end(), channel.begin() + std::ptrdiff_t(start),
               channel.begin() + std::ptrdiff_t(start + k_length));
  return out;
}

// The difference's energy below the recording's, in dB (more negative is closer).
inline double null_db(const Reference& ref, const std::vector<float>& left, const std::vector<float>& right) {
  const std::vector<float> l = stretches(left), r = stretches(right);
  double diff = 0, energy = 0;
  for (std::size_t i = 0; i < l.size() && i < ref.left.size() && i < ref.right.size(); ++i) {
    diff += std::pow(double(l[i]) - ref.left[i], 2) + std::pow(double(r[i]) - ref.right[i], 2);
    energy += double(ref.left[i]) * ref.left[i] + double(ref.right[i]) * ref.right[i];
  }
  if (l.size() != ref.left.size() || r.size() != ref.right.size() || energy == 0) return 0;
  return 10.0 * std::log10(std::max(diff, 1e-30) / energy);
}

#include "tests/engine/dsp/vocoder/null_reference.inc"

}  // namespace doder_null
