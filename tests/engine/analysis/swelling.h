#pragma once
// A test signal for the meters: five seconds at 44.1 kHz of a tone over noise that swells
// after three seconds (left, with a NaN in it) and a quarter-rate tone whose crests fall
// between the samples (right).

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace analysis_test {

inline void swelling(std::vector<float>& l, std::vector<float>& r) {
  const std::size_t n = 5 * 44100 + 123;
  l.resize(n);
  r.resize(n);
  std::uint32_t seed = 5;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = static_cast<double>(seed >> 8) / double(1u << 24) - 0.5;
    const double t = static_cast<double>(i) / 44100.0;
    const double swell = i > 3 * 44100 ? 4.0 : 1.0;
    l[i] = static_cast<float>(swell * (0.1 * std::sin(2 * M_PI * 330.0 * t) + 0.05 * noise));
    r[i] = static_cast<float>(0.08 * std::sin(2 * M_PI * 11025.0 * t + 0.3) - 0.03 * noise);
  }
  l[1000] = std::numeric_limits<float>::quiet_NaN();
}

}  // namespace analysis_test
