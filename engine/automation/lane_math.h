#pragma once
// The curve and gain arithmetic of the realtime evaluator, written once for plain floats and
// for vectors of floats: each function is a fixed sequence of IEEE operations with no branch,
// so a sample's value comes out bit-identical whether it is computed alone or among its
// neighbours in a vector (the block size must never change the output). No fused
// multiply-adds are used, for the same reason. Accurate to a few units in the last place over
// the ranges the lanes use (exponents of -80 … 80, pans of -1 … 1).

#include <bit>
#include <cstdint>

namespace automation_rt::lane_math {

// Four floats: one SSE register on every x86-64 machine.
using V4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

// `x` in every lane of T.
template <class T>
inline T splat(float x) noexcept {
  return T{} + x;
}

template <class T>
inline T clamp_to(T x, float lo, float hi) noexcept {
  const T l = splat<T>(lo);
  const T h = splat<T>(hi);
  x = x < l ? l : x;
  return x > h ? h : x;
}

// 2^n for whole-number n in -126 … 127.
inline float pow2(float n) noexcept {
  return std::bit_cast<float>((static_cast<std::int32_t>(n) + 127) << 23);
}
inline V4 pow2(V4 n) noexcept {
  const I4 bits = (__builtin_convertvector(n, I4) + 127) << 23;
  return reinterpret_cast<V4>(bits);
}

// x = n ln 2 + r with |r| <= ln 2 / 2; returns e^r - 1 and sets `scale` to 2^n.
template <class T>
inline T reduce(T x, T& scale) noexcept {
  x = clamp_to(x, -80.0f, 80.0f);
  // Adding and taking away 1.5 × 2^23 rounds to the nearest whole number.
  const T n = (x * 1.44269504f + 12582912.0f) - 12582912.0f;
  const T r = (x - n * 0.693359375f) - n * -2.12194440e-4f;
  scale = pow2(n);
  const T p =
      0.5f + r * (1.0f / 6.0f +
                  r * (1.0f / 24.0f + r * (1.0f / 120.0f + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))));
  return r + r * r * p;
}

// e^x - 1, precise near 0 (curve shapes divide by it).
template <class T>
inline T expm1(T x) noexcept {
  T scale;
  const T m = reduce(x, scale);
  return scale * m + (scale - 1.0f);
}

template <class T>
inline T exp(T x) noexcept {
  T scale;
  const T m = reduce(x, scale);
  return scale * m + scale;
}

// Linear gain of a level in dB: silence at -60 dB and below.
template <class T>
inline T gain(T db) noexcept {
  const T g = lane_math::exp(db * 0.115129255f);
  return db <= splat<T>(-60.0f) ? splat<T>(0.0f) : g;
}

// The pan law's factors: unity on both sides at the centre, +3 dB (√2) on the near side at the
// extremes. With b = pan × π/4, left = √2 cos(π/4 + b) = cos b - sin b, right = cos b + sin b.
template <class T>
inline void pan(T pan_value, T& left, T& right) noexcept {
  const T b = clamp_to(pan_value, -1.0f, 1.0f) * 0.785398163f;
  const T b2 = b * b;
  const T s =
      b *
      (1.0f + b2 * (-1.0f / 6.0f + b2 * (1.0f / 120.0f + b2 * (-1.0f / 5040.0f + b2 * (1.0f / 362880.0f)))));
  const T c =
      1.0f + b2 * (-0.5f + b2 * (1.0f / 24.0f +
                                 b2 * (-1.0f / 720.0f + b2 * (1.0f / 40320.0f + b2 * (-1.0f / 3628800.0f)))));
  left = c - s;
  right = c + s;
}

}  // namespace automation_rt::lane_math
