// The GELU and the normalisation before it, four doubles at a time (AVX2, fused multiply-adds).
// Only this source is compiled for those instruction sets, and it defines no inline or template
// code the linker could share with baseline sources.
#include <immintrin.h>

#include <cstddef>

#include "engine/wide/gelu.h"
#include "engine/wide/gelu_poly.h"

namespace wide::detail {
namespace {

// e^x for x ≤ 0 (as the error function's fit asks), within a few units in the last place of a
// double: x = k ln 2 + r with |r| ≤ ln 2 / 2, e^r by its series to the 12th power, 2^k put
// into the exponent. Below −700 the result is that of −700 (about 1e-304, nothing next to 1).
[[gnu::always_inline]] inline __m256d exp4(__m256d x) noexcept {
  x = _mm256_max_pd(x, _mm256_set1_pd(-700.0));
  // Adding 1.5 × 2^52 rounds to an integer, which then sits in the low bits of the double.
  const __m256d round = _mm256_set1_pd(6755399441055744.0);
  __m256d kd = _mm256_fmadd_pd(x, _mm256_set1_pd(1.4426950408889634), round);
  const __m256i ki = _mm256_castpd_si256(kd);
  kd = _mm256_sub_pd(kd, round);
  __m256d r = _mm256_fnmadd_pd(kd, _mm256_set1_pd(0x1.62e42fefa39efp-1), x);
  r = _mm256_fnmadd_pd(kd, _mm256_set1_pd(0x1.abc9e3b39803fp-56), r);
  static constexpr double k_inv_fact[13] = {
      1.0,        1.0,         1.0 / 2,      1.0 / 6,       1.0 / 24,       1.0 / 120,      1.0 / 720,
      1.0 / 5040, 1.0 / 40320, 1.0 / 362880, 1.0 / 3628800, 1.0 / 39916800, 1.0 / 479001600};
  // Estrin's scheme: pairs, then pairs of pairs, so the chain of dependent steps stays short.
  const auto c = [](int i) { return _mm256_set1_pd(k_inv_fact[i]); };
  const __m256d r2 = _mm256_mul_pd(r, r), r4 = _mm256_mul_pd(r2, r2), r8 = _mm256_mul_pd(r4, r4);
  const __m256d p01 = _mm256_fmadd_pd(c(1), r, c(0)), p23 = _mm256_fmadd_pd(c(3), r, c(2));
  const __m256d p45 = _mm256_fmadd_pd(c(5), r, c(4)), p67 = _mm256_fmadd_pd(c(7), r, c(6));
  const __m256d p89 = _mm256_fmadd_pd(c(9), r, c(8)), p1011 = _mm256_fmadd_pd(c(11), r, c(10));
  const __m256d p03 = _mm256_fmadd_pd(p23, r2, p01), p47 = _mm256_fmadd_pd(p67, r2, p45);
  const __m256d p811 = _mm256_fmadd_pd(p1011, r2, p89);
  const __m256d p07 = _mm256_fmadd_pd(p47, r4, p03);
  const __m256d p812 = _mm256_fmadd_pd(c(12), r4, p811);
  const __m256d p = _mm256_fmadd_pd(p812, r8, p07);
  const __m256i bits = _mm256_slli_epi64(_mm256_add_epi64(ki, _mm256_set1_epi64x(1023)), 52);
  return _mm256_mul_pd(p, _mm256_castsi256_pd(bits));
}

[[gnu::always_inline]] inline __m256d gelu4(__m256d x) noexcept {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d z = _mm256_mul_pd(x, _mm256_set1_pd(0.7071067811865476));
  const __m256d a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), z);
  const __m256d tau = _mm256_div_pd(one, _mm256_fmadd_pd(_mm256_set1_pd(0.5), a, one));
  __m256d poly = _mm256_set1_pd(k_erfc[9]);
  for (int i = 8; i >= 1; --i) poly = _mm256_fmadd_pd(tau, poly, _mm256_set1_pd(k_erfc[i]));
  poly = _mm256_fmadd_pd(tau, poly, _mm256_set1_pd(k_erfc[0]));
  poly = _mm256_fnmadd_pd(a, a, poly);
  const __m256d e = _mm256_fnmadd_pd(tau, exp4(poly), one);
  // z ≥ 0 (false for not-a-number) keeps e, as the scalar form does.
  const __m256d keep = _mm256_cmp_pd(z, _mm256_setzero_pd(), _CMP_GE_OQ);
  const __m256d erf = _mm256_blendv_pd(_mm256_sub_pd(_mm256_setzero_pd(), e), e, keep);
  return _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), x), _mm256_add_pd(one, erf));
}

// Eight floats through the GELU, each in 64-bit.
[[gnu::always_inline]] inline __m256 gelu8(__m256 x) noexcept {
  const __m128 lo = _mm256_cvtpd_ps(gelu4(_mm256_cvtps_pd(_mm256_castps256_ps128(x))));
  const __m128 hi = _mm256_cvtpd_ps(gelu4(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))));
  return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

}  // namespace

void gelu_avx2(float* values, std::size_t n) noexcept {
  std::size_t i = 0;
  // Two runs of eight side by side: each value's chain of steps is long, the runs independent.
  for (; i + 16 <= n; i += 16) {
    const __m256 a = gelu8(_mm256_loadu_ps(values + i)), b = gelu8(_mm256_loadu_ps(values + i + 8));
    _mm256_storeu_ps(values + i, a);
    _mm256_storeu_ps(values + i + 8, b);
  }
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(values + i, gelu8(_mm256_loadu_ps(values + i)));
  for (; i < n; ++i) values[i] = static_cast<float>(gelu_exact(values[i]));
}

Sums add_bias_and_sum_avx2(float* values, std::size_t n, float bias, double about) noexcept {
  const __m256 b = _mm256_set1_ps(bias);
  const __m256d c = _mm256_set1_pd(about);
  __m256d d0 = _mm256_setzero_pd(), d1 = d0, dd0 = d0, dd1 = d0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 v = _mm256_add_ps(_mm256_loadu_ps(values + i), b);
    _mm256_storeu_ps(values + i, v);
    const __m256d lo = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(v)), c);
    const __m256d hi = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)), c);
    d0 = _mm256_add_pd(d0, lo);
    d1 = _mm256_add_pd(d1, hi);
    dd0 = _mm256_fmadd_pd(lo, lo, dd0);
    dd1 = _mm256_fmadd_pd(hi, hi, dd1);
  }
  alignas(32) double d[4], dd[4];
  _mm256_store_pd(d, _mm256_add_pd(d0, d1));
  _mm256_store_pd(dd, _mm256_add_pd(dd0, dd1));
  Sums s{(d[0] + d[1]) + (d[2] + d[3]), (dd[0] + dd[1]) + (dd[2] + dd[3])};
  for (; i < n; ++i) {
    values[i] += bias;
    const double v = values[i] - about;
    s.d += v;
    s.dd += v * v;
  }
  return s;
}

void normalise_gelu_avx2(float* values, const float* residual, std::size_t n, double mean, double scale,
                         double shift) noexcept {
  const __m256d m = _mm256_set1_pd(mean), k = _mm256_set1_pd(scale), s = _mm256_set1_pd(shift);
  const auto norm4 = [&](__m128 x) {
    return _mm256_cvtpd_ps(_mm256_fmadd_pd(_mm256_sub_pd(_mm256_cvtps_pd(x), m), k, s));
  };
  const auto norm8 = [&](std::size_t at) {
    const __m256 x = _mm256_loadu_ps(values + at);
    const __m256 y = _mm256_insertf128_ps(_mm256_castps128_ps256(norm4(_mm256_castps256_ps128(x))),
                                          norm4(_mm256_extractf128_ps(x, 1)), 1);
    return residual != nullptr ? _mm256_add_ps(_mm256_loadu_ps(residual + at), y) : y;
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256 a = gelu8(norm8(i)), b = gelu8(norm8(i + 8));
    _mm256_storeu_ps(values + i, a);
    _mm256_storeu_ps(values + i + 8, b);
  }
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(values + i, gelu8(norm8(i)));
  for (; i < n; ++i) {
    float y = static_cast<float>((values[i] - mean) * scale + shift);
    if (residual != nullptr) y = residual[i] + y;
    values[i] = static_cast<float>(gelu_exact(y));
  }
}

}  // namespace wide::detail
