// The GELU four doubles at a time (AVX2, fused multiply-adds, glibc's vector exponential).
// Only this source is compiled for those instruction sets, and it defines no inline or template
// code the linker could share with baseline sources.
#include <immintrin.h>

#include <cstddef>

#include "engine/wide/gelu.h"
#include "engine/wide/gelu_poly.h"

// glibc's four-lane exponential for AVX2 (libmvec), accurate to a few units in the last place.
extern "C" __m256d _ZGVdN4v_exp(__m256d x);

namespace wide::detail {
namespace {

__m256d gelu4(__m256d x) noexcept {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d z = _mm256_mul_pd(x, _mm256_set1_pd(0.7071067811865476));
  const __m256d a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), z);
  const __m256d tau = _mm256_div_pd(one, _mm256_fmadd_pd(_mm256_set1_pd(0.5), a, one));
  __m256d poly = _mm256_set1_pd(k_erfc[9]);
  for (int i = 8; i >= 1; --i) poly = _mm256_fmadd_pd(tau, poly, _mm256_set1_pd(k_erfc[i]));
  poly = _mm256_fmadd_pd(tau, poly, _mm256_set1_pd(k_erfc[0]));
  poly = _mm256_fnmadd_pd(a, a, poly);
  const __m256d e = _mm256_fnmadd_pd(tau, _ZGVdN4v_exp(poly), one);
  // z ≥ 0 (false for not-a-number) keeps e, as the scalar form does.
  const __m256d keep = _mm256_cmp_pd(z, _mm256_setzero_pd(), _CMP_GE_OQ);
  const __m256d erf = _mm256_blendv_pd(_mm256_sub_pd(_mm256_setzero_pd(), e), e, keep);
  return _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), x), _mm256_add_pd(one, erf));
}

}  // namespace

void gelu_avx2(float* values, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(values + i));
    _mm_storeu_ps(values + i, _mm256_cvtpd_ps(gelu4(x)));
  }
  for (; i < n; ++i) values[i] = static_cast<float>(gelu_exact(values[i]));
}

}  // namespace wide::detail
