#pragma once
// One stereo sample in a vector register, for devices that run both channels through the
// same arithmetic at once (the compiler's vector types: four-wide SIMD at the project's
// baseline instruction set). Lane 0 is left, lane 1 right; lanes 2 and 3 ride along unused.
// Arithmetic per lane is plain IEEE float, so a lane computes exactly what scalar code with
// the same operations in the same order computes.

#include <bit>

namespace dsp {

typedef float Frame __attribute__((vector_size(16)));
typedef int FrameMask __attribute__((vector_size(16)));

inline Frame frame(float left, float right) noexcept { return Frame{left, right, 0.0f, 0.0f}; }

// The same value in every lane.
inline Frame splat(float v) noexcept { return Frame{v, v, v, v}; }

// |x| on every lane (the sign bit cleared: no branch on the sign of noise).
inline Frame frame_abs(Frame x) noexcept {
  const FrameMask magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
  return std::bit_cast<Frame>(std::bit_cast<FrameMask>(x) & magnitude);
}

// The larger of |lane 0| and |lane 1| (a NaN lane 0 loses, as with std::fmax).
inline float frame_peak(Frame x) noexcept {
  const Frame a = frame_abs(x);
  return a[1] > a[0] ? a[1] : a[0];
}

}  // namespace dsp
