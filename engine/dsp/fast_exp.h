#pragma once
// Exponentials and logarithms for per-sample envelope and waveshaper arithmetic on the audio
// thread, chosen by measurement on the build machines (x86-64 baseline, no FMA at compile
// time): the library's expf dispatches to an FMA, table-driven kernel that beats any inline
// polynomial we can write at this instruction set, so fast_exp is the library's; its logf
// and log10f cost four times an inline series, so fast_log2 is inline.
//
// fast_log2: the exponent bits plus a series in the mantissa, within 2e-7 absolute of log2
// (half a float step at large exponents) for any positive normal input. Pure and realtime safe.

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/dsp/frame.h"

namespace dsp {

inline float fast_exp(float x) noexcept { return std::exp(x); }

// fast_exp on the two channel lanes (lanes 2 and 3 come back as 1).
inline Frame fast_exp(Frame x) noexcept { return Frame{std::exp(x[0]), std::exp(x[1]), 1.0f, 1.0f}; }

inline float fast_exp2(float x) noexcept { return std::exp2(x); }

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

// fast_log2 on every lane, with the same arithmetic (each lane equals the float version).
inline Frame fast_log2(Frame x) noexcept {
  typedef std::int32_t Bits __attribute__((vector_size(16)));
  const Bits shifted = std::bit_cast<Bits>(x) - 0x3f3504f3;
  const Frame e = __builtin_convertvector(shifted >> 23, Frame);
  const Frame m = std::bit_cast<Frame>((shifted & 0x007fffff) + 0x3f3504f3);
  const Frame s = (m - 1.0f) / (m + 1.0f);
  const Frame s2 = s * s;
  Frame p = s2 * (1.0f / 11.0f) + 1.0f / 9.0f;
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
