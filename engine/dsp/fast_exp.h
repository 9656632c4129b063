#pragma once
// Exponentials and logarithms for per-sample envelope and waveshaper arithmetic on the audio
// thread. The library's expf/logf/powf are calls the compiler cannot inline or vectorise and
// cost tens of cycles; these are a handful of multiplies, inline and branch free.
//
// fast_exp: Cody-Waite reduction to |r| <= ln2/2 and a 7th-degree Taylor polynomial; within
// 2 float steps of exp over [-87, 88] (inputs are clamped there: below gives ~1e-38, above
// ~1.6e38). fast_log2: the exponent bits plus a series in the mantissa, within 2e-7 absolute
// of log2 for any positive normal input. Pure and realtime safe.

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/dsp/frame.h"

namespace dsp {

inline float fast_exp(float x) noexcept {
  x = x < -87.0f ? -87.0f : x;
  x = x > 88.0f ? 88.0f : x;
  // n = round(x / ln2) by the 1.5 * 2^23 trick (std::floor is a library call at the
  // baseline instruction set); r = x - n ln2 with ln2 split so that n * hi is exact.
  constexpr float kRound = 12582912.0f;
  const float n = (x * 1.44269504f + kRound) - kRound;
  const float r = (x - n * 0.693145752f) - n * 1.42860677e-6f;
  float p = 1.0f / 5040.0f;
  p = p * r + 1.0f / 720.0f;
  p = p * r + 1.0f / 120.0f;
  p = p * r + 1.0f / 24.0f;
  p = p * r + 1.0f / 6.0f;
  p = p * r + 0.5f;
  p = p * r + 1.0f;
  p = p * r + 1.0f;
  const auto scale =
      std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<std::int32_t>(n) + 127) << 23);
  return p * scale;
}

// fast_exp on every lane: the same operations, so each lane equals the scalar result.
inline Frame fast_exp(Frame x) noexcept {
  x = x < splat(-87.0f) ? splat(-87.0f) : x;
  x = x > splat(88.0f) ? splat(88.0f) : x;
  const Frame round = splat(12582912.0f);
  const Frame n = (x * 1.44269504f + round) - round;
  const Frame r = (x - n * 0.693145752f) - n * 1.42860677e-6f;
  Frame p = splat(1.0f / 5040.0f);
  p = p * r + 1.0f / 720.0f;
  p = p * r + 1.0f / 120.0f;
  p = p * r + 1.0f / 24.0f;
  p = p * r + 1.0f / 6.0f;
  p = p * r + 0.5f;
  p = p * r + 1.0f;
  p = p * r + 1.0f;
  const FrameMask bits = (__builtin_convertvector(n, FrameMask) + 127) << 23;
  return p * std::bit_cast<Frame>(bits);
}

// 2^x, through fast_exp.
inline float fast_exp2(float x) noexcept { return fast_exp(x * 0.693147181f); }

// log2 of a positive normal float. Zero, negative, subnormal or NaN inputs are the caller's
// to keep out (the callers floor their levels first).
inline float fast_log2(float x) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  // Mantissa m in [sqrt(1/2), sqrt(2)) and exponent e, so that x = m 2^e.
  const std::uint32_t shifted = bits - 0x3f3504f3u;  // 0x3f3504f3 is sqrt(1/2)
  const auto e = static_cast<float>(static_cast<std::int32_t>(shifted) >> 23);
  const float m = std::bit_cast<float>((shifted & 0x007fffffu) + 0x3f3504f3u);
  // log(m) = 2 atanh(s) with s = (m - 1) / (m + 1), |s| <= 0.1716.
  const float s = (m - 1.0f) / (m + 1.0f);
  const float s2 = s * s;
  float p = 1.0f / 11.0f;
  p = p * s2 + 1.0f / 9.0f;
  p = p * s2 + 1.0f / 7.0f;
  p = p * s2 + 1.0f / 5.0f;
  p = p * s2 + 1.0f / 3.0f;
  p = p * s2 + 1.0f;
  return e + (2.0f * 1.44269504f) * s * p;
}

inline float fast_log(float x) noexcept { return fast_log2(x) * 0.693147181f; }
inline float fast_log10(float x) noexcept { return fast_log2(x) * 0.301029996f; }

// x^y for x > 0.
inline float fast_pow(float x, float y) noexcept { return fast_exp2(y * fast_log2(x)); }

}  // namespace dsp
