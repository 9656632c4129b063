#pragma once
// The gain and pan arithmetic of the realtime evaluator, for plain floats and vectors of four
// alike (see engine/dsp/vector_math.h: a sample's value never depends on how the block was
// cut). Accurate to a few float steps over the lanes' ranges.

#include <cmath>
#include <cstdint>

#include "engine/dsp/vector_math.h"

namespace graph::automation_rt::lane_math {

using dsp::vec::clamp_to;
using dsp::vec::splat;
using dsp::vec::V4;

// Linear gain of a level in dB: silence at -60 dB and below.
template <class T>
inline T gain(T db) noexcept {
  const T g = dsp::vec::exp(db * 0.115129255f);
  return db <= splat<T>(-60.0f) ? splat<T>(0.0f) : g;
}

// The near side's factor at a hard pan: √2 in single precision.
constexpr float k_hard_pan = 1.4142135f;

// The pan law's factors: unity on both sides at the centre, +3 dB (√2) on the near side at the
// extremes. With b = pan × π/4, left = √2 cos(π/4 + b) = cos b - sin b, right = cos b + sin b.
// The series misses the hard pans by a float step (the far side would leak at -144 dB), so
// pans of ±1 take their factors exactly; at 0 the series is exact already.
template <class T>
inline void pan(T pan_value, T& left, T& right) noexcept {
  const T p = clamp_to(pan_value, -1.0f, 1.0f);
  const T b = p * 0.785398163f;
  const T b2 = b * b;
  const T s =
      b *
      (1.0f + b2 * (-1.0f / 6.0f + b2 * (1.0f / 120.0f + b2 * (-1.0f / 5040.0f + b2 * (1.0f / 362880.0f)))));
  const T c =
      1.0f + b2 * (-0.5f + b2 * (1.0f / 24.0f +
                                 b2 * (-1.0f / 720.0f + b2 * (1.0f / 40320.0f + b2 * (-1.0f / 3628800.0f)))));
  const T zero = splat<T>(0.0f);
  const T hard = splat<T>(k_hard_pan);
  const T hard_left = p <= splat<T>(-1.0f) ? hard : c - s;
  const T hard_right = p >= splat<T>(1.0f) ? hard : c + s;
  left = p >= splat<T>(1.0f) ? zero : hard_left;
  right = p <= splat<T>(-1.0f) ? zero : hard_right;
}

// The static pan's factors (a fader without a pan lane): √2 cos a and √2 sin a with
// a = (pan + 1) π/4, computed once per block. The float angle lands a rounding off π/4 and π/2,
// so the centre and the hard pans take their exact factors: 1 and 1, √2 and 0.
inline void static_pan(float pan_value, float& left, float& right) noexcept {
  const float p = pan_value < -1.0f ? -1.0f : (pan_value > 1.0f ? 1.0f : pan_value);
  if (p == 0.0f) {
    left = right = 1.0f;
  } else if (p <= -1.0f) {
    left = k_hard_pan;
    right = 0.0f;
  } else if (p >= 1.0f) {
    left = 0.0f;
    right = k_hard_pan;
  } else {
    const float a = (p + 1.0f) * 0.7853982f;
    left = std::cos(a) * k_hard_pan;
    right = std::sin(a) * k_hard_pan;
  }
}

// The same arithmetic on vectors of eight floats, for the evaluator's AVX2 loops (inlined
// only into functions compiled for AVX2): operation for operation what gain() (with
// dsp::vec::exp beneath it) and pan() do on four, without fused multiply-adds, so a value comes
// out bit-identical whichever loop computed it.
using V8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));

[[gnu::target("avx2"), gnu::always_inline]] inline V8 splat8(float x) noexcept {
  return V8{x, x, x, x, x, x, x, x};
}

[[gnu::target("avx2"), gnu::always_inline]] inline V8 clamp8(V8 x, float lo, float hi) noexcept {
  const V8 l = splat8(lo);
  const V8 h = splat8(hi);
  x = x < l ? l : x;
  return x > h ? h : x;
}

[[gnu::target("avx2"), gnu::always_inline]] inline V8 exp8(V8 x) noexcept {
  x = clamp8(x, -80.0f, 80.0f);
  const V8 n = (x * 1.44269504f + 12582912.0f) - 12582912.0f;
  const V8 r = (x - n * 0.693359375f) - n * -2.12194440e-4f;
  const V8 scale = reinterpret_cast<V8>((__builtin_convertvector(n, I8) + 127) << 23);
  const V8 p =
      0.5f + r * (1.0f / 6.0f +
                  r * (1.0f / 24.0f + r * (1.0f / 120.0f + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))));
  const V8 m = r + r * r * p;
  return scale * m + scale;
}

[[gnu::target("avx2"), gnu::always_inline]] inline V8 gain8(V8 db) noexcept {
  const V8 g = exp8(db * 0.115129255f);
  return db <= splat8(-60.0f) ? splat8(0.0f) : g;
}

[[gnu::target("avx2"), gnu::always_inline]] inline void pan8(V8 pan_value, V8& left, V8& right) noexcept {
  const V8 p = clamp8(pan_value, -1.0f, 1.0f);
  const V8 b = p * 0.785398163f;
  const V8 b2 = b * b;
  const V8 s =
      b *
      (1.0f + b2 * (-1.0f / 6.0f + b2 * (1.0f / 120.0f + b2 * (-1.0f / 5040.0f + b2 * (1.0f / 362880.0f)))));
  const V8 c =
      1.0f + b2 * (-0.5f + b2 * (1.0f / 24.0f +
                                 b2 * (-1.0f / 720.0f + b2 * (1.0f / 40320.0f + b2 * (-1.0f / 3628800.0f)))));
  const V8 zero = splat8(0.0f);
  const V8 hard = splat8(k_hard_pan);
  const V8 hard_left = p <= splat8(-1.0f) ? hard : c - s;
  const V8 hard_right = p >= splat8(1.0f) ? hard : c + s;
  left = p >= splat8(1.0f) ? zero : hard_left;
  right = p <= splat8(-1.0f) ? zero : hard_right;
}

}  // namespace graph::automation_rt::lane_math
