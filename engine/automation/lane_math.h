#pragma once
// The gain and pan arithmetic of the realtime evaluator, for plain floats and vectors of four
// alike (see engine/dsp/vector_math.h: a sample's value never depends on how the block was
// cut). Accurate to a few float steps over the lanes' ranges.

#include "engine/dsp/vector_math.h"

namespace automation_rt::lane_math {

using dsp::vec::clamp_to;
using dsp::vec::splat;
using dsp::vec::V4;

// Linear gain of a level in dB: silence at -60 dB and below.
template <class T>
inline T gain(T db) noexcept {
  const T g = dsp::vec::exp(db * 0.115129255f);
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
