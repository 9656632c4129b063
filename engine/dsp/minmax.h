#pragma once
// std::fmax and std::fmin as inline code: at the project's baseline instruction set they are
// library calls, and the devices take peaks and bounds every sample. Same results: a value
// that is not a number loses to one that is (two NaNs give NaN). Pure and realtime safe.

namespace dsp {

inline float fmaxf(float a, float b) noexcept {
  const float m = b > a ? b : a;  // a when b is NaN
  return a != a ? b : m;
}

inline float fminf(float a, float b) noexcept {
  const float m = b < a ? b : a;
  return a != a ? b : m;
}

}  // namespace dsp
