#pragma once
// Splits interleaved frames into one run per channel: a transpose done four frames by four
// channels at a time with the compiler's vector types, so that it is SIMD at the project's
// baseline instruction set (the -O2 vectoriser leaves the plain double loop scalar, one
// load and one store per sample). The capture path does this for every input block, the
// recorder for every piece it takes from the record ring. No alignment needed; realtime
// safe.

#include <cstddef>
#include <cstring>

namespace util {

// Channel c of frame f, in[f * channels + c], goes to out[c][f], for f < frames and
// c < channels. The runs of `out` must not overlap `in` or each other.
inline void deinterleave(const float* __restrict in, std::size_t channels, std::size_t frames,
                         float* const* out) noexcept {
  typedef float v4 __attribute__((vector_size(16)));
  std::size_t f = 0;
  for (; f + 4 <= frames; f += 4) {
    const float* r = in + f * channels;
    std::size_t c = 0;
    for (; c + 4 <= channels; c += 4) {
      v4 a, b, x, y;
      std::memcpy(&a, r + c, sizeof a);
      std::memcpy(&b, r + channels + c, sizeof b);
      std::memcpy(&x, r + 2 * channels + c, sizeof x);
      std::memcpy(&y, r + 3 * channels + c, sizeof y);
      const v4 ab_lo = __builtin_shufflevector(a, b, 0, 4, 1, 5);
      const v4 xy_lo = __builtin_shufflevector(x, y, 0, 4, 1, 5);
      const v4 ab_hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
      const v4 xy_hi = __builtin_shufflevector(x, y, 2, 6, 3, 7);
      const v4 c0 = __builtin_shufflevector(ab_lo, xy_lo, 0, 1, 4, 5);
      const v4 c1 = __builtin_shufflevector(ab_lo, xy_lo, 2, 3, 6, 7);
      const v4 c2 = __builtin_shufflevector(ab_hi, xy_hi, 0, 1, 4, 5);
      const v4 c3 = __builtin_shufflevector(ab_hi, xy_hi, 2, 3, 6, 7);
      std::memcpy(out[c] + f, &c0, sizeof c0);
      std::memcpy(out[c + 1] + f, &c1, sizeof c1);
      std::memcpy(out[c + 2] + f, &c2, sizeof c2);
      std::memcpy(out[c + 3] + f, &c3, sizeof c3);
    }
    for (; c < channels; ++c) {
      for (std::size_t k = 0; k < 4; ++k) out[c][f + k] = r[k * channels + c];
    }
  }
  for (; f < frames; ++f) {
    for (std::size_t c = 0; c < channels; ++c) out[c][f] = in[f * channels + c];
  }
}

}  // namespace util
