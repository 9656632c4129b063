#pragma once
// One stereo sample in a vector register, for devices that run both channels through the
// same arithmetic at once (the compiler's vector types: four-wide SIMD at the project's
// baseline instruction set). Lane 0 is left, lane 1 right; lanes 2 and 3 ride along unused.
// Arithmetic per lane is plain IEEE float, so a lane computes exactly what scalar code with
// the same operations in the same order computes.

namespace dsp {

typedef float Frame __attribute__((vector_size(16)));
typedef int FrameMask __attribute__((vector_size(16)));

inline Frame frame(float left, float right) noexcept { return Frame{left, right, 0.0f, 0.0f}; }

// The same value in every lane.
inline Frame splat(float v) noexcept { return Frame{v, v, v, v}; }

// The larger of |lane 0| and |lane 1|.
inline float frame_peak(Frame x) noexcept {
  const float l = x[0] < 0.0f ? -x[0] : x[0];
  const float r = x[1] < 0.0f ? -x[1] : x[1];
  return l < r ? r : l;
}

}  // namespace dsp
