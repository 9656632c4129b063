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

}  // namespace wide
