#pragma once
// Keeps recursive filter and delay state out of subnormal numbers, which cost hundreds of
// cycles each on x86 when a tail dies away. Adding and taking away a small constant rounds
// any magnitude below about 1e-25 to exactly 0 and leaves audible values untouched.
// Realtime safe, branch free.

#include <xmmintrin.h>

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
