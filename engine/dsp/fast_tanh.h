#pragma once
// tanh through one exponential (see fast_exp.h), for the per-sample waveshapers of the
// built-in devices: the library's tanhf goes through expm1f and costs several times more.
// Below |x| = 0.004 the odd series x - x^3/3 keeps small signals exact (the exponential form
// would cancel); above, (1 - e) / (1 + e) with e = exp(-2|x|) is within a few float steps of
// tanh. Both are computed and one selected, so loops over buffers stay free of branches.
// Pure, realtime safe; tanh(0) is exactly 0 and the sign is kept.

#include <cmath>

#include "engine/dsp/fast_exp.h"

namespace dsp {

inline float fast_tanh(float x) noexcept {
  const float a = std::fabs(x);
  const float e = fast_exp(-2.0f * a);
  const float large = std::copysign((1.0f - e) / (1.0f + e), x);
  const float small = x - x * x * x * (1.0f / 3.0f);
  return a < 0.004f ? small : large;
}

// fast_tanh on the two channel lanes, equal to the scalar result lane by lane.
inline Frame fast_tanh(Frame x) noexcept {
  const Frame zero = {};
  const Frame a = x < zero ? -x : x;
  const Frame e = fast_exp(-2.0f * a);
  const Frame magnitude = (1.0f - e) / (1.0f + e);
  const Frame large = x < zero ? -magnitude : magnitude;
  const Frame small = x - x * x * x * (1.0f / 3.0f);
  return a < splat(0.004f) ? small : large;
}

}  // namespace dsp
