#pragma once
// Rounding a value to a number of decimal places, as answers and stored figures report them.

#include <cmath>

namespace util {

// `x` rounded to `decimals` places (negative for tens, hundreds, …), halves away from zero:
// round(x × 10^decimals) / 10^decimals, with the power exact.
inline double round_to(double x, int decimals) noexcept {
  constexpr double k_scales[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double scale = decimals >= 0 && decimals <= 9 ? k_scales[decimals] : std::pow(10.0, decimals);
  return std::round(x * scale) / scale;
}

}  // namespace util
