/*
 * Converts pitches to frequencies and sets the level of whole buffers; the bass and guitar
 * generators call normalize_peak after their last note.
 */
#include "headless/demo/synthesis.h"

#include <cmath>

namespace app::demo {

float pitch_hz(float pitch) { return 440.0f * std::exp2((pitch - 69.0f) / 12.0f); }

float peak_of(std::span<const float> buffer) {
  float peak = 0.0f;
  for (float x : buffer) {
    const float a = std::fabs(x);
    if (a > peak) peak = a;  // a NaN compares false and is skipped
  }
  return peak;
}

void normalize_peak(std::span<float> buffer, float target) {
  const float peak = peak_of(buffer);
  // Keeps silence from being divided by zero or blown up; otherwise a peak of 1.6 with target 0.8
  // gives scale 0.5.
  if (!(peak > 0.000001f)) return;
  const float scale = target / peak;
  for (float& x : buffer) x *= scale;
}

void add_noise_floor(std::span<float> buffer, DemoRng& rng, float amplitude) {
  for (float& x : buffer) x += rng.bipolar() * amplitude;
}

}  // namespace app::demo
