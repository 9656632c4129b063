#pragma once
// Circle constants in single precision, for the per-sample maths of the devices.

#include <numbers>

namespace dsp {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTwoPi = 2.0f * kPi;

}  // namespace dsp
