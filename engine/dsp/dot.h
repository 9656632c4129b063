#pragma once
// A dot product of two float runs in eight fixed lanes, written with the compiler's vector
// types so that it is four-wide SIMD at the project's baseline instruction set (the -O2
// vectoriser leaves a plain lane loop scalar). Each lane adds in order and the lanes are
// summed as ((0+1)+(2+3))+((4+5)+(6+7)), then the tail in order: the result does not depend
// on the build. No alignment needed; realtime safe.

#include <cstddef>
#include <cstring>

namespace dsp {

inline float dot(const float* __restrict a, const float* __restrict b, std::size_t n) noexcept {
  typedef float v4 __attribute__((vector_size(16)));
  v4 lo = {0.0f, 0.0f, 0.0f, 0.0f};
  v4 hi = lo;
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    v4 a0, a1, b0, b1;
    std::memcpy(&a0, a + k, sizeof a0);
    std::memcpy(&a1, a + k + 4, sizeof a1);
    std::memcpy(&b0, b + k, sizeof b0);
    std::memcpy(&b1, b + k + 4, sizeof b1);
    lo += a0 * b0;
    hi += a1 * b1;
  }
  float sum = ((lo[0] + lo[1]) + (lo[2] + lo[3])) + ((hi[0] + hi[1]) + (hi[2] + hi[3]));
  for (; k < n; ++k) sum += a[k] * b[k];
  return sum;
}

// dot(a, b[i], n) for four runs at once, each exactly as dot() adds it: four independent sums
// keep the adds busy, and each value of `a` is loaded once for all four.
inline void dot4(const float* __restrict a, const float* const* b, std::size_t n, float* out) noexcept {
  typedef float v4 __attribute__((vector_size(16)));
  v4 lo[4], hi[4];
  for (std::size_t i = 0; i < 4; ++i) lo[i] = hi[i] = v4{0.0f, 0.0f, 0.0f, 0.0f};
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    v4 a0, a1;
    std::memcpy(&a0, a + k, sizeof a0);
    std::memcpy(&a1, a + k + 4, sizeof a1);
    for (std::size_t i = 0; i < 4; ++i) {
      v4 b0, b1;
      std::memcpy(&b0, b[i] + k, sizeof b0);
      std::memcpy(&b1, b[i] + k + 4, sizeof b1);
      lo[i] += a0 * b0;
      hi[i] += a1 * b1;
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    float sum =
        ((lo[i][0] + lo[i][1]) + (lo[i][2] + lo[i][3])) + ((hi[i][0] + hi[i][1]) + (hi[i][2] + hi[i][3]));
    for (std::size_t j = k; j < n; ++j) sum += a[j] * b[i][j];
    out[i] = sum;
  }
}

}  // namespace dsp
