/*
 * Scalar forms of the activation steps, used for whole arrays when has_avx2_fma() is false.
 * gelu_exact also finishes the last few values, fewer than eight, in the AVX2 loops, so a change
 * to its formula belongs in gelu4 too. Each array function picks its path once per call and works
 * in place.
 */
#include "engine/wide/gelu.h"

#include <cmath>
#include <cstddef>

#include "engine/wide/gelu_poly.h"
#include "engine/wide/kernels.h"

namespace wide {

double gelu_exact(double x) noexcept {
  using detail::k_erfc;
  const double z = x * 0.7071067811865476;
  const double a = std::fabs(z);
  const double tau = 1.0 / (1.0 + 0.5 * a);
  double poly = k_erfc[9];
  for (int i = 8; i >= 1; --i) poly = k_erfc[i] + tau * poly;
  poly = -a * a + k_erfc[0] + tau * poly;
  // tau × exp(poly) approximates erfc(a), so e is erf(a). As erf is odd, negative z takes −e: x =
  // −1 gives erf ≈ −0.683 and returns about −0.159.
  const double e = 1.0 - tau * std::exp(poly);
  const double erf = z >= 0 ? e : -e;
  return 0.5 * x * (1.0 + erf);
}

void gelu(float* values, std::size_t n) noexcept {
  if (detail::has_avx2_fma()) {
    detail::gelu_avx2(values, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<float>(gelu_exact(values[i]));
}

Sums add_bias_and_sum(float* values, std::size_t n, float bias, double about) noexcept {
  if (detail::has_avx2_fma()) return detail::add_bias_and_sum_avx2(values, n, bias, about);
  // Four running sums, so the additions do not wait on each other.
  double d[4] = {}, dd[4] = {};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (std::size_t j = 0; j < 4; ++j) {
      // Stored as float before widening, so the sums describe the rounded values left in the
      // array.
      values[i + j] += bias;
      const double v = values[i + j] - about;
      d[j] += v;
      dd[j] += v * v;
    }
  // Leftovers join the first sum: with n = 10, values 8 and 9.
  for (; i < n; ++i) {
    values[i] += bias;
    const double v = values[i] - about;
    d[0] += v;
    dd[0] += v * v;
  }
  return {(d[0] + d[1]) + (d[2] + d[3]), (dd[0] + dd[1]) + (dd[2] + dd[3])};
}

void normalise_gelu(float* values, const float* residual, std::size_t n, double mean, double scale,
                    double shift) noexcept {
  if (detail::has_avx2_fma()) {
    detail::normalise_gelu_avx2(values, residual, n, mean, scale, shift);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    float y = static_cast<float>((values[i] - mean) * scale + shift);
    if (residual != nullptr) y = residual[i] + y;
    values[i] = static_cast<float>(gelu_exact(y));
  }
}

}  // namespace wide
