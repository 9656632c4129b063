#pragma once
// The one waveshaper of the program: nine static transfer curves chosen by a type number.
// The caller applies its own drive (and any emphasis) before the call. Pure and realtime
// safe: any thread, no state. Inline: it runs once per oversampled sub-sample.
//
// 0 soft, 1 warm, 2 hard clip, 3 fuzz, 4 tube preamp, 5 console, 6 tape, 7 pentode,
// 8 transistor (and every type above 8). Every curve passes through 0 at 0 and, but fuzz,
// has slope 1 there, so small signals pass at unity gain.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/dsp/fast_exp.h"
#include "engine/dsp/fast_tanh.h"
#include "engine/dsp/frame.h"

namespace dsp::builtin {

inline float saturator_shape(std::uint8_t type, float x) noexcept {
  switch (type) {
    case 0:  // soft: odd harmonics only
      return fast_tanh(x);
    case 1:  // warm: the positive side saturates toward 1, the negative toward -1/0.7
      return x >= 0.0f ? 1.0f - fast_exp(-x) : (fast_exp(0.7f * x) - 1.0f) / 0.7f;
    case 2:  // hard clip
      return std::clamp(x, -1.0f, 1.0f);
    case 3: {  // fuzz: a steep start and a squared-off top
      const float t = fast_tanh(3.0f * x);
      const float a = std::fabs(t);
      if (a != a) return t;  // a NaN stays a NaN rather than passing as silence
      return std::copysign(a > 1e-30f ? fast_pow(a, 0.6f) : 0.0f, t);
    }
    case 4: {  // tube preamp: a biased tanh, shifted to pass 0 and scaled to slope 1 there
      const float c = std::clamp(x, -12.0f, 12.0f);
      return (fast_tanh(c + 0.3f) - 0.2913126f) / 0.9151371f;
    }
    case 5: {  // console: a knee of order 2.5 plus a small even term
      // Beyond +-1e6 the curve sits on its limits; the clamp keeps |x|^2.5 finite.
      const float c = std::clamp(x, -1e6f, 1e6f);
      const float x2 = c * c;
      const float a = std::fabs(c);
      return c / fast_pow(x2 * std::sqrt(a) + 1.0f, 0.4f) + 0.05f * x2 / (x2 + 1.0f);
    }
    case 6: {  // tape: tanh with a slight asymmetry
      const float c = std::clamp(x, -12.0f, 12.0f);
      const float c2 = c * c;
      return fast_tanh(c + 0.08f * c2 / (c2 + 1.0f));
    }
    case 7:  // pentode: a sharp knee above, an exponential below
      if (x >= 0.0f) {
        // Beyond 1e6 the curve sits on its limit; the clamp keeps x^4 finite.
        const float c = std::min(x, 1e6f);
        return c / fast_pow(c * c * c * c + 1.0f, 0.25f);
      }
      return (fast_exp(1.8f * std::max(x, -20.0f)) - 1.0f) / 1.8f;
    default: {  // transistor: a near-hard knee of order 8 offset before the knee
      // Beyond +-1e4 the curve sits on its limits; the clamp keeps f^8 finite.
      const float f = 2.0f * std::clamp(x, -1e4f, 1e4f) + 0.15f;
      const float f2 = f * f;
      const float f4 = f2 * f2;
      return (f / fast_pow(f4 * f4 + 1.0f, 0.125f) - 0.15f) * 0.5f;
    }
  }
}

// The curve on both channel lanes of a Frame: lane by lane the scalar result; the tanh curves
// run as vectors, the others lane by lane.
inline Frame saturator_shape(std::uint8_t type, Frame x) noexcept {
  const Frame lo = splat(-12.0f), hi = splat(12.0f);
  switch (type) {
    case 0:
      return fast_tanh(x);
    case 4: {
      Frame c = x < lo ? lo : x;
      c = c > hi ? hi : c;
      return (fast_tanh(c + 0.3f) - 0.2913126f) / 0.9151371f;
    }
    case 6: {
      Frame c = x < lo ? lo : x;
      c = c > hi ? hi : c;
      const Frame c2 = c * c;
      return fast_tanh(c + 0.08f * c2 / (c2 + 1.0f));
    }
    default:
      return frame(saturator_shape(type, x[0]), saturator_shape(type, x[1]));
  }
}

}  // namespace dsp::builtin
