#pragma once
// The sample rate tests render and measure at unless they say otherwise.

namespace test_support {

inline constexpr double k_rate = 48000;

}  // namespace test_support
