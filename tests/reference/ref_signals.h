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

// Pink noise (Kellet's filter over white noise) at about -20 dBFS RMS.
inline std::vector<float> pink(double seconds, std::uint32_t seed = 7, double amp = 0.1) {
  const auto white = test_signals::noise(static_cast<std::size_t>(seconds * k_rate), 1.0, seed);
  std::vector<float> out(white.size());
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (std::size_t i = 0; i < white.size(); ++i) {
    const double w = white[i];
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    out[i] = static_cast<float>((b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) * amp);
    b6 = w * 0.115926;
  }
  return out;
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
