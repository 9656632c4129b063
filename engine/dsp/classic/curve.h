#pragma once
// What the classic dynamics devices share besides their glide: the soft-knee static curve
// and the 5 Hz DC blocker after their colour stages. Header only, realtime safe.

#include <cmath>
#include <numbers>

#include "engine/dsp/flush.h"

namespace dsp::classic {

// Gain reduction (dB) at x dB over the threshold: slope (1 - 1/ratio) above it, a quadratic
// knee of width `knee` dB centred on it.
inline float knee_reduction(float x, float slope, float knee) noexcept {
  if (knee > 0.0f && 2.0f * std::fabs(x) <= knee)
    return slope * (x + knee / 2.0f) * (x + knee / 2.0f) / (2.0f * knee);
  return x > 0.0f ? slope * x : 0.0f;
}

// One-pole DC blocker at 5 Hz: removes the offset an asymmetric colour stage makes.
struct DcBlocker {
  float prev = 0.0f;
  float out = 0.0f;
  float pole = 0.0f;

  void prepare(float rate) noexcept {
    pole = std::exp(-2.0f * std::numbers::pi_v<float> * 5.0f / rate);
    clear();
  }
  void clear() noexcept { prev = out = 0.0f; }
  float step(float x) noexcept {
    out = settle(pole * out + (x - prev));
    prev = x;
    return out;
  }
};

}  // namespace dsp::classic
