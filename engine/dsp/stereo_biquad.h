#pragma once
// A second-order section run on both channels at once: one set of coefficients, the left and
// right states in the lanes of one vector register. The arithmetic per lane is exactly that
// of Biquad::step (same operations, same order), so a stereo section gives the same samples
// as two mono ones at about half the cost. Owned and stepped by one device on the audio
// thread; nothing here allocates, locks or throws.

#include "engine/dsp/biquad.h"
#include "engine/dsp/frame.h"

namespace dsp {

struct StereoBiquad {
  float b0 = 1.0f;
  float b1 = 0.0f;
  float b2 = 0.0f;
  float a1 = 0.0f;
  float a2 = 0.0f;
  Frame s1 = {};
  Frame s2 = {};

  // The coefficients of a designed mono section; the state stays.
  void design(const Biquad& d) noexcept {
    b0 = d.b0;
    b1 = d.b1;
    b2 = d.b2;
    a1 = d.a1;
    a2 = d.a2;
  }
  // Designs as Biquad::set does; the state stays.
  void set(BiquadKind kind, float sample_rate, float freq_hz, float q, float gain_db) noexcept {
    Biquad d;
    d.set(kind, sample_rate, freq_hz, q, gain_db);
    design(d);
  }

  Frame step(Frame x) noexcept {
    const Frame y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }

  void clear() noexcept {
    s1 = Frame{};
    s2 = Frame{};
  }

  // As Biquad::settle, per channel: a channel whose two states are below 1e-20 becomes 0.
  void settle() noexcept {
    for (int c = 0; c < 2; ++c) {
      if (s1[c] < 1e-20f && s1[c] > -1e-20f && s2[c] < 1e-20f && s2[c] > -1e-20f) {
        s1[c] = 0.0f;
        s2[c] = 0.0f;
      }
    }
  }
};

}  // namespace dsp
