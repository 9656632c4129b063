#pragma once
// Quantisation of float samples to a PCM bit depth, in place, with optional TPDF dither.
//
// Any thread; the only state is one dither generator per thread.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/util/xoshiro.h"

namespace export_ {

// std::round (halves away from zero), the same value bit for bit, inline: the baseline
// instruction set has no rounding instruction, and a library call per sample was a fifth of
// an export's encoding.
// Without a branch on the fraction (which noise makes unpredictable): the largest double
// below one half, added with x's sign, carries exactly the halves and above past the next
// whole number, and truncation toward zero does the rest.
inline double round_sample(double x) noexcept {
  if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52 and beyond are whole; NaN as it is
  const double up = x + std::copysign(0.49999999999999994, x);
  return std::copysign(static_cast<double>(static_cast<std::int64_t>(up)), x);
}

// xoshiro256+: fast, and plenty for dither, whose sequence nothing relies on.
class Uniform {
 public:
  explicit Uniform(std::uint64_t seed) noexcept {
    for (auto& word : s_) word = util::splitmix64(seed);
  }
  // In [0, 1).
  double next() noexcept {
    const std::uint64_t result = s_[0] + s_[3];
    util::xoshiro256_step(s_);
    return static_cast<double>(result >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t s_[4];
};

// The quantisation of one export, sample by sample: with s = 2^(bits - 1), a sample x becomes
// the PCM level round(x·s + d) clamped to [-s, s - 1] (NaN to -s), and x that level divided by
// s, so that x·s is an exact integer afterwards. d is triangular noise of ±1 LSB (the
// difference of two uniform numbers) when dither is set and bits is 16, else 0; the noise
// goes on from call to call.
class Quantizer {
 public:
  Quantizer(int bits, bool dither);

  double scale() const noexcept { return s_; }
  // Quantises x in place and returns its PCM level.
  double level(float& x) noexcept {
    double d = 0.0;
    if (dither_) {
      const double u1 = noise_.next();
      d = u1 - noise_.next();
    }
    double q = round_sample(static_cast<double>(x) * s_ + d);  // halves away from zero
    if (!(q >= -s_)) q = -s_;                                  // also catches NaN
    if (q > s_ - 1) q = s_ - 1;
    x = static_cast<float>(q * inv_);  // s is a power of two: multiplying by its inverse is exact
    return q;
  }
  void run(std::span<float> x) noexcept {
    for (float& v : x) (void)level(v);
  }
  // level_pair() of n frames in turn; their levels go to out interleaved, left first (2n
  // entries). Without dither, where the processor has AVX2, four frames at a time, each with
  // the very steps of level_pair().
  void level_frames(float* left, float* right, std::size_t n, std::int32_t* out) noexcept;
  // level() of a frame's two samples, left first; their PCM levels go to out. Without dither
  // both are made at once, step for step the same.
  void level_pair(float& left, float& right, std::int32_t out[2]) noexcept {
#if defined(__SSE2__)
    if (!dither_) {
      // x·s + 0, as level() adds its zero dither (a negative zero becomes a positive one).
      const __m128d v = _mm_add_pd(
          _mm_mul_pd(_mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(&left), _mm_load_ss(&right))), _mm_set1_pd(s_)),
          _mm_setzero_pd());
      const __m128d sign = _mm_and_pd(v, _mm_set1_pd(-0.0));
      // round_sample's halves away from zero, then the clamp before the truncation: the
      // bounds are whole, so that is the same. A NaN takes the lower bound (maxpd answers its
      // second operand), as in level().
      const __m128d up = _mm_min_pd(
          _mm_max_pd(_mm_add_pd(v, _mm_or_pd(sign, _mm_set1_pd(0.49999999999999994))), _mm_set1_pd(-s_)),
          _mm_set1_pd(s_ - 1));
      const __m128i q = _mm_cvttpd_epi32(up);
      // The sample left behind carries the sign round_sample gives a zero level.
      const __m128 back = _mm_cvtpd_ps(_mm_or_pd(_mm_mul_pd(_mm_cvtepi32_pd(q), _mm_set1_pd(inv_)), sign));
      _mm_store_ss(&left, back);
      _mm_store_ss(&right, _mm_shuffle_ps(back, back, 1));
      out[0] = _mm_cvtsi128_si32(q);
      out[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(q, 1));
      return;
    }
#endif
    out[0] = static_cast<std::int32_t>(level(left));
    out[1] = static_cast<std::int32_t>(level(right));
  }

 private:
  double s_, inv_;
  bool dither_;
  Uniform noise_;
};

// Quantises both channels as above.
void quantize(std::vector<float>& left, std::vector<float>& right, int bits, bool dither);

}  // namespace export_
