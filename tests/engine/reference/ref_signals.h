#pragma once
// Stereo test material of known tone and width for the reference tests: pink noise (the
// same seed gives the same noise, so two versions differ only by what was done to one),
// pink noise through a shelf, and a sine pair at a chosen phase.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "engine/dsp/biquad.h"
#include "tests/support/signals.h"

namespace reftest {

inline constexpr float k_rate = 48000.0f;

struct Stereo {
  std::vector<float> left, right;
};

inline std::vector<float> pink(double seconds, std::uint32_t seed = 7, double amp = 0.1) {
  return test_signals::pink(static_cast<std::size_t>(seconds * k_rate), amp, seed);
}

inline std::vector<float> shelved(std::vector<float> x, dsp::BiquadKind kind, float freq, float gain_db) {
  dsp::Biquad b;
  b.set(kind, k_rate, freq, 0.7071f, gain_db);
  b.process(x);
  return x;
}

// Different noise on each channel: a wide signal.
inline Stereo pink_stereo(double seconds, double amp = 0.1) {
  return {pink(seconds, 7, amp), pink(seconds, 8, amp)};
}

// sin(2π f t) on the left and the same shifted by `phase` radians on the right.
inline Stereo sine_pair(double hz, double phase, double seconds, double amp = 0.5) {
  Stereo s;
  const auto n = static_cast<std::size_t>(seconds * k_rate);
  s.left.resize(n);
  s.right.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / k_rate;
    s.left[i] = static_cast<float>(amp * std::sin(t));
    s.right[i] = static_cast<float>(amp * std::sin(t + phase));
  }
  return s;
}

}  // namespace reftest
