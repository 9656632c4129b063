/*
 * Reads a signal at a constant fractional step by summing nearby samples under a windowed sinc,
 * with the window looked up in a table that is built on first use and shared by later calls.
 */
#include "engine/stretch/resample.h"

#include <cmath>
#include <numbers>

namespace stretch {

namespace {

constexpr std::size_t k_table = 2048;

// Zero-order modified Bessel function by its power series.
double bessel_i0(double x) {
  const double q = (x / 2) * (x / 2);
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k <= 31; ++k) {
    // Each term follows from the one before, so no factorials are formed. At x = 8.6, q is 18.49
    // and the terms grow up to k = 4 before they shrink.
    term *= q / (static_cast<double>(k) * k);
    if (term < 1e-12 * sum) break;
    sum += term;
  }
  return sum;
}

// Kaiser window over |u| in 0 … 1, 2049 entries; built once (thread-safe static).
const std::vector<double>& window_table() {
  static const std::vector<double> table = [] {
    std::vector<double> t(k_table + 1);
    const double norm = bessel_i0(8.6);
    for (std::size_t i = 0; i <= k_table; ++i) {
      const double r = static_cast<double>(i) / k_table;
      t[i] = bessel_i0(8.6 * std::sqrt(std::max(1.0 - r * r, 0.0))) / norm;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::vector<float> resample(std::span<const float> input, std::size_t out_len, double step) {
  std::vector<float> out(out_len, 0.0f);
  // Written as a negated test so that a NaN step is rejected too.
  if (input.empty() || !(step > 0)) return out;
  const std::vector<double>& table = window_table();
  // Steps above 1 lower the cutoff and widen the kernel to match: step 2 gives c = 0.49 and a
  // reach of 33, step 0.5 gives c = 0.98 and a reach of 17.
  const double c = 0.98 * std::min(1.0, 1.0 / step);
  const double reach = std::ceil(16.0 / c);
  const auto h = static_cast<std::ptrdiff_t>(reach);
  const auto last = static_cast<std::ptrdiff_t>(input.size()) - 1;
  const double pi_c = c * std::numbers::pi;
  for (std::size_t j = 0; j < out_len; ++j) {
    const double x = step * static_cast<double>(j);
    const auto a = static_cast<std::ptrdiff_t>(std::floor(x));
    // Clamping to the input treats everything outside it as silence.
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(a - h + 1, 0);
    const std::ptrdiff_t to = std::min(a + h, last);
    double sum = 0.0;
    for (std::ptrdiff_t i = from; i <= to; ++i) {
      const double dx = x - static_cast<double>(i);
      const double u = std::abs(dx) / reach;
      if (u >= 1.0) continue;
      const double y = pi_c * dx;
      const double sinc = std::abs(y) < 1e-9 ? 1.0 : std::sin(y) / y;
      sum += c * sinc * input[static_cast<std::size_t>(i)] * table[static_cast<std::size_t>(u * k_table)];
    }
    out[j] = static_cast<float>(sum);
  }
  return out;
}

}  // namespace stretch
