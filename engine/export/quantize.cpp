#include "engine/export/quantize.h"

#include <cmath>
#include <cstdint>
#include <random>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/util/cpu_features.h"

namespace export_ {
namespace {

// Seeded once per thread from the system's random source; each quantisation draws a
// generator of its own from it.
std::uint64_t call_seed() {
  thread_local std::mt19937_64 per_thread{[] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }()};
  return per_thread();
}

#if defined(__x86_64__)
// Quantizer::level_pair's undithered steps on four samples of one channel at once, lane by
// lane the same operations (AVX2 adds no fused multiply-add here), so every level and every
// sample left behind has the bits of the two-lane path.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i level_four(float* x, __m256d scale,
                                                                      __m256d inverse, __m256d lo,
                                                                      __m256d hi) noexcept {
  const __m256d v =
      _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(x)), scale), _mm256_setzero_pd());
  const __m256d sign = _mm256_and_pd(v, _mm256_set1_pd(-0.0));
  const __m256d up = _mm256_min_pd(
      _mm256_max_pd(_mm256_add_pd(v, _mm256_or_pd(sign, _mm256_set1_pd(0.49999999999999994))), lo), hi);
  const __m128i q = _mm256_cvttpd_epi32(up);
  _mm_storeu_ps(x, _mm256_cvtpd_ps(_mm256_or_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(q), inverse), sign)));
  return q;
}

// Four frames at a time; returns the frames done (a multiple of four).
[[gnu::target("avx2")]] std::size_t level_frames_wide(float* left, float* right, std::size_t n, double s,
                                                      double inv, std::int32_t* out) noexcept {
  const __m256d scale = _mm256_set1_pd(s), inverse = _mm256_set1_pd(inv);
  const __m256d lo = _mm256_set1_pd(-s), hi = _mm256_set1_pd(s - 1);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i l = level_four(left + i, scale, inverse, lo, hi);
    const __m128i r = level_four(right + i, scale, inverse, lo, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi32(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 4), _mm_unpackhi_epi32(l, r));
  }
  return i;
}
#endif

}  // namespace

void Quantizer::level_frames(float* left, float* right, std::size_t n, std::int32_t* out) noexcept {
  std::size_t i = 0;
#if defined(__x86_64__)
  if (!dither_ && util::has_avx2()) i = level_frames_wide(left, right, n, s_, inv_, out);
#endif
  for (; i < n; ++i) level_pair(left[i], right[i], out + 2 * i);
}

Quantizer::Quantizer(int bits, bool dither)
    : s_(std::ldexp(1.0, bits - 1)), inv_(1.0 / s_), dither_(dither && bits == 16), noise_(call_seed()) {}

void quantize(std::vector<float>& left, std::vector<float>& right, int bits, bool dither) {
  Quantizer q(bits, dither);
  q.run(left);
  q.run(right);
}

}  // namespace export_
