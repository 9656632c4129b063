#pragma once
// Measurements the stretch tests share: the mean frequency of a tone from its rising zero
// crossings (interpolated), and the distance between two frequencies in cents.

#include <cmath>
#include <span>

namespace stretch_test {

// Mean frequency over samples [from, to) from the first to the last rising zero crossing.
inline double tone_hz(std::span<const float> x, double rate, std::size_t from, std::size_t to) {
  double first = -1, last = -1;
  std::size_t crossings = 0;
  for (std::size_t i = from + 1; i < to && i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return static_cast<double>(crossings - 1) * rate / (last - first);
}

inline double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

}  // namespace stretch_test
