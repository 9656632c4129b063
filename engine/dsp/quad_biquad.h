#pragma once
// Four second-order sections with their own coefficients, one a lane of a vector register,
// each lane doing exactly the arithmetic of Biquad::step: four mono sections (two channels of
// two filters, say) at the cost of one. Lives in a device's locals for a block; realtime safe.

#include "engine/dsp/biquad.h"
#include "engine/dsp/frame.h"

namespace dsp {

struct QuadBiquad {
  Frame b0, b1, b2, a1, a2, s1, s2;

  static QuadBiquad of(const Biquad& l0, const Biquad& l1, const Biquad& l2, const Biquad& l3) noexcept {
    return {Frame{l0.b0, l1.b0, l2.b0, l3.b0}, Frame{l0.b1, l1.b1, l2.b1, l3.b1},
            Frame{l0.b2, l1.b2, l2.b2, l3.b2}, Frame{l0.a1, l1.a1, l2.a1, l3.a1},
            Frame{l0.a2, l1.a2, l2.a2, l3.a2}, Frame{l0.s1, l1.s1, l2.s1, l3.s1},
            Frame{l0.s2, l1.s2, l2.s2, l3.s2}};
  }
  // Writes the lanes' states back (the coefficients are the sections' own).
  void store(Biquad& l0, Biquad& l1, Biquad& l2, Biquad& l3) const noexcept {
    Biquad* lanes[4] = {&l0, &l1, &l2, &l3};
    for (int k = 0; k < 4; ++k) {
      lanes[k]->s1 = s1[k];
      lanes[k]->s2 = s2[k];
    }
  }
  Frame step(Frame x) noexcept {
    const Frame y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }
};

}  // namespace dsp
