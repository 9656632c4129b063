#pragma once
// tanh through one exponential, for the per-sample waveshapers of the built-in devices: the
// library's tanhf goes through expm1f and costs several times more. Below |x| = 0.004 the
// odd series x - x^3/3 keeps small signals exact (the exponential form would cancel); above,
// (1 - e) / (1 + e) with e = exp(-2|x|) is within a few float steps of tanh. Pure, realtime
// safe; tanh(0) is exactly 0 and the sign is kept.

#include <cmath>

namespace dsp {

inline float fast_tanh(float x) noexcept {
  const float a = std::fabs(x);
  if (a < 0.004f) return x - x * x * x * (1.0f / 3.0f);
  const float e = std::exp(-2.0f * a);
  return std::copysign((1.0f - e) / (1.0f + e), x);
}

}  // namespace dsp
