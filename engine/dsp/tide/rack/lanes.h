#pragma once
// Both channels of a rack unit in the lanes of one vector register (lane 0 left, lane 1
// right): a second-order section whose coefficients are held as whole vectors, to be copied
// into a local for a loop over the block (a member stepped in place would be reloaded every
// sample, and scalar coefficients broadcast again whenever they spill), and loads and stores
// of interleaved left/right pairs. Per lane the arithmetic is that of Biquad::step, so the
// samples are those of two mono sections. Audio thread; nothing here allocates.

#include <emmintrin.h>

#include "engine/dsp/biquad.h"
#include "engine/dsp/frame.h"
#include "engine/dsp/stereo_biquad.h"

namespace dsp::tide::fx {

// The Q of the units' plain second-order high and low cuts (Butterworth).
inline constexpr float kButterworthQ = 0.707f;

struct LaneSection {
  Frame b0, b1, b2, a1, a2, s1, s2;

  // The left and right sections' coefficients and states.
  LaneSection(const Biquad& l, const Biquad& r) noexcept
      : b0(frame(l.b0, r.b0)),
        b1(frame(l.b1, r.b1)),
        b2(frame(l.b2, r.b2)),
        a1(frame(l.a1, r.a1)),
        a2(frame(l.a2, r.a2)),
        s1(frame(l.s1, r.s1)),
        s2(frame(l.s2, r.s2)) {}
  explicit LaneSection(const StereoBiquad& b) noexcept
      : b0(splat(b.b0)),
        b1(splat(b.b1)),
        b2(splat(b.b2)),
        a1(splat(b.a1)),
        a2(splat(b.a2)),
        s1(b.s1),
        s2(b.s2) {}

  Frame step(Frame x) noexcept {
    const Frame y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }

  // The states back into the sections they came from.
  void save(Biquad& l, Biquad& r) const noexcept {
    l.s1 = s1[0];
    l.s2 = s2[0];
    r.s1 = s1[1];
    r.s2 = s2[1];
  }
  void save(StereoBiquad& b) const noexcept {
    b.s1 = s1;
    b.s2 = s2;
  }
};

// A frame from two interleaved floats (lanes 2 and 3 zero), and back.
inline Frame load_pair(const float* p) noexcept {
  return reinterpret_cast<Frame>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline void store_pair(float* p, Frame f) noexcept {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), reinterpret_cast<__m128i>(f));
}

}  // namespace dsp::tide::fx
