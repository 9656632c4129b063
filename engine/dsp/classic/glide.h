#pragma once
// The parameter glide of the classic dynamics devices (FET, opto, bus compressor, clipper).
// Unlike the built-in Smoother it has no set flag: each device keeps one `primed` flag that
// its prepare clears, and the first set_params after that snaps every glide. A step lands
// exactly on the target once within 1e-7 of it. Header only, realtime safe.

#include <cmath>

#include "engine/dsp/minmax.h"

namespace dsp::classic {

struct Glide {
  float current = 0.0f;
  float target = 0.0f;
  float coef = 0.001f;

  float next() noexcept {
    const float diff = target - current;
    current = std::fabs(diff) < 1e-7f ? target : current + diff * coef;
    return current;
  }
  void snap() noexcept { current = target; }
  // Time constant in seconds at the rate.
  void set_time(float seconds, float rate) noexcept { coef = 1.0f - std::exp(-1.0f / (rate * seconds)); }
};

// exp(-1 / (rate T)) for a time in milliseconds, T at least 0.01 ms.
inline float ms_coef(float ms, float rate) noexcept {
  return std::exp(-1.0f / (rate * dsp::fmaxf(ms, 0.01f) / 1000.0f));
}

}  // namespace dsp::classic
