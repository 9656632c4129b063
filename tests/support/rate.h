#pragma once
// The sample rate tests render and measure at unless they say otherwise.

namespace test_support {

inline constexpr double k_rate = 48000;
inline constexpr float k_rate_f = 48000.0f;

}  // namespace test_support
