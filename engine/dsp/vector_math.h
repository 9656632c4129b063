#pragma once
// exp, e^x - 1 and log(1 + x) for plain floats and for vectors of four floats (one SSE register
// on every x86-64 machine), for loops that would otherwise spend their time in the library's
// scalar calls. Each function is one fixed sequence of IEEE operations without branches, so a
// value comes out bit-identical whether computed alone or among neighbours in a vector (the
// realtime evaluator relies on that: block sizes must not change its output); no fused
// multiply-adds are involved. Accurate to a few float steps: exp and e^x - 1 over -80 … 80,
// log(1 + x) for x >= 0. Pure and realtime safe.

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace dsp::vec {

using V4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

// `x` in every lane of T (-0 stays -0).
template <class T>
inline T splat(float x) noexcept {
  if constexpr (std::is_same_v<T, float>) {
    return x;
  } else {
    return T{x, x, x, x};
  }
}

template <class T>
inline T clamp_to(T x, float lo, float hi) noexcept {
  const T l = splat<T>(lo);
  const T h = splat<T>(hi);
  x = x < l ? l : x;
  return x > h ? h : x;
}

inline V4 load(const float* p) noexcept {
  V4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void store(float* p, V4 v) noexcept { __builtin_memcpy(p, &v, sizeof v); }

inline float sqrt(float x) noexcept { return std::sqrt(x); }
inline V4 sqrt(V4 x) noexcept { return reinterpret_cast<V4>(_mm_sqrt_ps(reinterpret_cast<__m128>(x))); }

// 2^n for whole-number n in -126 … 127.
inline float pow2(float n) noexcept {
  return std::bit_cast<float>((static_cast<std::int32_t>(n) + 127) << 23);
}
inline V4 pow2(V4 n) noexcept { return reinterpret_cast<V4>((__builtin_convertvector(n, I4) + 127) << 23); }

// The bits of x as integers, and back.
inline std::int32_t bits(float x) noexcept { return std::bit_cast<std::int32_t>(x); }
inline I4 bits(V4 x) noexcept { return reinterpret_cast<I4>(x); }
inline float from_bits(std::int32_t b) noexcept { return std::bit_cast<float>(b); }
inline V4 from_bits(I4 b) noexcept { return reinterpret_cast<V4>(b); }
inline float to_float(std::int32_t i) noexcept { return static_cast<float>(i); }
inline V4 to_float(I4 i) noexcept { return __builtin_convertvector(i, V4); }

namespace detail {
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
}  // namespace detail

// e^x - 1, precise near 0.
template <class T>
inline T expm1(T x) noexcept {
  T scale;
  const T m = detail::reduce(x, scale);
  return scale * m + (scale - 1.0f);
}

template <class T>
inline T exp(T x) noexcept {
  T scale;
  const T m = detail::reduce(x, scale);
  return scale * m + scale;
}

// tanh by the arithmetic of dsp::fast_tanh (engine/dsp/fast_tanh.h) on every lane, through exp
// above: the odd series below |x| = 0.004, (1 - e) / (1 + e) with e = e^(-2|x|) above. Within
// 4e-7 + 4e-7 |tanh x| of tanh; exact at 0, odd, saturating at ±1.
inline V4 tanh(V4 x) noexcept {
  const I4 magnitude = I4{} + 0x7fffffff;
  const I4 sign = bits(x) & ~magnitude;
  const V4 a = from_bits(bits(x) & magnitude);
  const V4 e = exp(-2.0f * a);
  const V4 large = from_bits(bits((1.0f - e) / (1.0f + e)) | sign);
  const V4 small = x - x * x * x * (1.0f / 3.0f);
  return a < splat<V4>(0.004f) ? small : large;
}

// tanh of x[0 .. n) in place, four at a time. `x` holds n rounded up to a multiple of four
// floats; the values past n are set to 0 first.
inline void tanh_in_place(float* x, std::size_t n) noexcept {
  const std::size_t padded = (n + 3) & ~std::size_t{3};
  for (std::size_t k = n; k < padded; ++k) x[k] = 0.0f;
  for (std::size_t k = 0; k < padded; k += 4) store(x + k, tanh(load(x + k)));
}

// log(1 + x) for x >= 0 (and finite): the logarithm of u = 1 + x from its exponent and a
// polynomial in the mantissa, corrected by what rounding lost in forming u.
template <class T>
inline T log1p(T x) noexcept {
  const T u = 1.0f + x;
  const T lost = (u - 1.0f) - x;
  const auto b = bits(u);
  // u = m × 2^e with m in [0.5, 1); then m below √½ doubles so that f = m - 1 is small.
  auto e = (b >> 23) - 126;
  const T m = from_bits((b & 0x807fffff) | 0x3f000000);
  const auto small = m < splat<T>(0.707106781f);
  const T ef = to_float(e) - (small ? splat<T>(1.0f) : splat<T>(0.0f));
  const T f = (m - 1.0f) + (small ? m : splat<T>(0.0f));
  const T z = f * f;
  T y = 7.0376836292e-2f * f - 1.1514610310e-1f;
  y = y * f + 1.1676998740e-1f;
  y = y * f - 1.2420140846e-1f;
  y = y * f + 1.4249322787e-1f;
  y = y * f - 1.6668057665e-1f;
  y = y * f + 2.0000714765e-1f;
  y = y * f - 2.4999993993e-1f;
  y = y * f + 3.3333331174e-1f;
  y = y * f * z;
  y = y + ef * -2.12194440e-4f;
  y = y - 0.5f * z;
  const T lg = (f + y) + ef * 0.693359375f;
  return lg - lost / u;
}

}  // namespace dsp::vec
