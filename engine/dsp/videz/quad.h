#pragma once
// Four-wide versions of Videz's per-sample functions (voice.h, modulation.h) on 128-bit
// vectors, which the x86-64 baseline (SSE2) has everywhere: the four oversampled samples of
// one output sample side by side (oscillators, ladder coefficients, amplifier, noise). Each
// lane does the arithmetic of the scalar function, so a lane's result matches it up to the
// rounding of a phase or, for the tangent, of 32-bit floats.
// Audio thread; plain values.

#include <xmmintrin.h>

#include <bit>
#include <cstdint>

#include "engine/dsp/videz/voice.h"
#include "engine/dsp/xorshift.h"

namespace dsp::videz::quad {

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

inline F4 splat(float v) noexcept { return F4{v, v, v, v}; }
inline F4 select(I4 mask, F4 a, F4 b) noexcept { return mask ? a : b; }
inline F4 min(F4 a, F4 b) noexcept { return a < b ? a : b; }
inline F4 max(F4 a, F4 b) noexcept { return a > b ? a : b; }
inline F4 abs(F4 a) noexcept { return a < 0 ? -a : a; }

// True when every lane of a equals that of b (NaN equals nothing).
inline bool same(F4 a, F4 b) noexcept { return _mm_movemask_ps(std::bit_cast<__m128>(a == b)) == 0xF; }

// floor for values in (-2³¹, 2³¹), by truncation and a correction below zero.
inline F4 floor(F4 x) noexcept {
  const F4 t = __builtin_convertvector(__builtin_convertvector(x, I4), F4);
  return t > x ? t - 1 : t;
}

// voice::exp2_fast per lane.
inline F4 exp2_fast(F4 x) noexcept {
  x = min(max(x, splat(-126.0f)), splat(126.0f));
  const F4 fl = floor(x);
  const F4 f = x - fl;
  const F4 p =
      1.0f + f * (0.69314720f + f * (0.24022652f + f * (0.05550357f + f * (0.00961804f + f * 0.00133336f))));
  const I4 e = (__builtin_convertvector(fl, I4) + 127) << 23;
  return p * std::bit_cast<F4>(e);
}

// The phases p, p + dt, p + 2 dt, p + 3 dt of an oscillator at phase p in [0, 1), wrapped
// into [0, 1).
inline F4 phases(float p, float dt) noexcept {
  const F4 q = splat(p) + F4{0, 1, 2, 3} * dt;
  return q - floor(q);
}

inline F4 wrap_up(F4 x) noexcept { return x >= 1 ? x - 1 : x; }

// True when a lane lies within dt of a step, the only places where blep and blamp are not 0.
// The polynomials are skipped on the other samples, which at audio pitches are nearly all.
inline bool near_step(F4 x, float dt) noexcept {
  const I4 near = (x < dt) | (x > 1 - dt);
  return _mm_movemask_ps(std::bit_cast<__m128>(near)) != 0;
}

inline F4 blep(F4 x, float dt, float inv) noexcept {
  if (!near_step(x, dt)) return F4{};
  const F4 a = 1 - x * inv, b = 1 + (x - 1) * inv;
  return x < dt ? -0.5f * a * a : (x > 1 - dt ? 0.5f * b * b : F4{});
}

inline F4 blamp(F4 x, float dt, float inv) noexcept {
  if (!near_step(x, dt)) return F4{};
  const F4 a = 1 - x * inv, b = 1 + (x - 1) * inv;
  return x < dt ? a * a * a / 6 : (x > 1 - dt ? b * b * b * (1.0f / 6) : F4{});
}

// voice::band_limited per lane.
[[gnu::always_inline]] inline F4 band_limited(const voice::Blend& bl, F4 p, float dt, float inv) noexcept {
  F4 v{};
  if (bl.saw != 0) v += bl.saw * ((2 * p - 1) - 2 * blep(p, dt, inv));
  if (bl.pulse != 0) {
    const float lim = dt < 0.49f ? dt : 0.49f;
    const float d = bl.duty < lim ? lim : (bl.duty > 1 - lim ? 1 - lim : bl.duty);
    const F4 n = p < d ? splat(1.0f) : splat(-1.0f);
    v += bl.pulse * (n + 2 * blep(p, dt, inv) - 2 * blep(wrap_up(p - d + 1), dt, inv) - (2 * d - 1));
  }
  if (bl.tri != 0)
    v +=
        bl.tri * ((1 - 4 * abs(p - 0.5f)) + 8 * dt * (blamp(p, dt, inv) - blamp(wrap_up(p + 0.5f), dt, inv)));
  return v;
}

// tan(x) for 0 <= x <= 1.54 from sine and cosine series, in 32 bits (relative error about 1e-6 at the top of
// the range, where the cosine is small).
inline F4 tan(F4 x) noexcept {
  const F4 x2 = x * x;
  const F4 s =
      x *
      (1 + x2 * (-1.0f / 6 +
                 x2 * (1.0f / 120 + x2 * (-1.0f / 5040 + x2 * (1.0f / 362880 + x2 * (-1.0f / 39916800 +
                                                                                     x2 / 6227020800.0f))))));
  const F4 c =
      1 +
      x2 * (-0.5f + x2 * (1.0f / 24 +
                          x2 * (-1.0f / 720 +
                                x2 * (1.0f / 40320 + x2 * (-1.0f / 3628800 +
                                                           x2 * (1.0f / 479001600 - x2 / 87178291200.0f))))));
  return s / c;
}

// voice::sat per lane.
inline F4 sat(F4 x) noexcept {
  x = min(max(x, splat(-3.0f)), splat(3.0f));
  const F4 x2 = x * x;
  return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// Four successive mod::next_random values. A 32-bit value is exactly its high 16 bits times
// 65536 plus its low 16 bits, so the sum of those two exact floats rounds once, like the
// conversion through 64 bits.
inline F4 random(std::uint32_t& x) noexcept {
  I4 hi, lo;
  for (int i = 0; i < 4; ++i) {
    x = xorshift(x);
    hi[i] = std::int32_t(x >> 16);
    lo[i] = std::int32_t(x & 0xFFFF);
  }
  const F4 v = __builtin_convertvector(hi, F4) * 65536.0f + __builtin_convertvector(lo, F4);
  return -1.0f + 2.0f * (v * 0x1p-32f);
}

// voice::sin_cycle per lane, for p in [0, 1).
inline F4 sin_cycle(F4 p) noexcept {
  const F4 q = p >= 0.5f ? p - 1 : p;
  F4 y = 6.2831853f * q;
  y = y > 1.5707963f ? 3.1415927f - y : y;
  y = y < -1.5707963f ? -3.1415927f - y : y;
  const F4 y2 = y * y;
  return y * (1 + y2 * (-1.0f / 6 + y2 * (1.0f / 120 + y2 * (-1.0f / 5040 + y2 * (1.0f / 362880)))));
}

}  // namespace dsp::videz::quad
