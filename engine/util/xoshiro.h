#pragma once
// The state of the xoshiro256 generators: splitmix64 seeds its four words and xoshiro256_step
// advances them. Each generator keeps its own output function (+ or **) over the state.

#include <cstdint>

namespace util {

// One splitmix64 draw: advances `x` and returns a well-mixed word, for filling a state.
inline std::uint64_t splitmix64(std::uint64_t& x) noexcept {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Advances the four words of a xoshiro256 state by one step.
inline void xoshiro256_step(std::uint64_t (&s)[4]) noexcept {
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = (s[3] << 45) | (s[3] >> 19);
}

}  // namespace util
