#pragma once
// Keeps recursive filter and delay state out of subnormal numbers, which cost hundreds of
// cycles each on x86 when a tail dies away. Adding and taking away a small constant rounds
// any magnitude below about 1e-25 to exactly 0 and leaves audible values untouched.
// Realtime safe, branch free.

#include <xmmintrin.h>

#include <cmath>

namespace dsp {

inline float flush(float x) noexcept {
  constexpr float kBias = 1e-18f;
  // Without fast-math the compiler may not fold the pair away: each step rounds.
  return (x + kBias) - kBias;
}

inline double flush(double x) noexcept {
  constexpr double kBias = 1e-280;
  return (x + kBias) - kBias;
}

// Flush-to-zero and denormals-are-zero for the length of one block (audio thread).
class DenormalGuard {
 public:
  DenormalGuard() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040); }
  ~DenormalGuard() { _mm_setcsr(saved_); }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
  unsigned saved_;
};

}  // namespace dsp

namespace dsp {

// A stored filter or delay value below 1e-20 in magnitude written as exactly 0: the devices
// whose tails must end at a known level use this threshold rather than the bias above.
inline float settle(float x) noexcept {
  // A mask rather than a branch: the compiler keeps it to three vector instructions.
  const float keep = std::fabs(x) < 1e-20f ? 0.0f : 1.0f;
  return x * keep;
}

}  // namespace dsp
