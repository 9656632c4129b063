#pragma once
// The devices' random source: the 32-bit xorshift generator (shifts 13, 17, 5), the same
// numbers on every machine, and the two value forms drawn from its top 24 bits. Audio thread.

#include <cstdint>

namespace dsp {

// One step of the generator: the next state after `x`.
inline std::uint32_t xorshift(std::uint32_t x) noexcept {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}
// A state as a value in -1..1 and in 0..1 (both exact: 24 bits over a power of two).
inline float bipolar(std::uint32_t x) noexcept { return float(x >> 8) / 8388608.0f - 1.0f; }
inline float unipolar(std::uint32_t x) noexcept { return float(x >> 8) / 16777216.0f; }

}  // namespace dsp
