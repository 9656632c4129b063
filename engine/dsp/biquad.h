#pragma once
// Second-order filter section shared by the built-in devices: cookbook design, transposed
// direct form II step. Any thread may use a section, but only one at a time (the device
// that owns it); nothing here allocates, locks or throws.

#include <cstdint>
#include <span>

namespace dsp {

// Stored as a byte so that device tables can hold it directly; values above BandPass
// design the band-pass.
enum class BiquadKind : std::uint8_t {
  LowPass = 0,
  HighPass = 1,
  Peak = 2,
  LowShelf = 3,
  HighShelf = 4,
  BandPass = 5,
};

// Plain data on purpose: devices keep arrays of sections and run the step inline. A new
// section passes the signal unchanged.
struct Biquad {
  // Feed-forward and feedback coefficients, already divided by a0.
  float b0 = 1.0f;
  float b1 = 0.0f;
  float b2 = 0.0f;
  float a1 = 0.0f;
  float a2 = 0.0f;
  // Transposed direct form II state.
  float s1 = 0.0f;
  float s2 = 0.0f;

  // Redesigns the coefficients and keeps s1/s2, so a running filter can be retuned
  // between blocks without a click. The frequency is clamped to 10 Hz .. 0.49 x rate,
  // a Q at or below zero is taken as 0.05; gain (dB) matters to Peak and the shelves.
  void set(BiquadKind kind, float sample_rate, float freq_hz, float q, float gain_db) noexcept;

  float step(float x) noexcept {
    const float y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }

  // The step over a block in place. Coefficients and state live in locals for the loop:
  // stepping a member section through a float buffer makes the compiler assume the buffer
  // may alias the section and reload it every sample (about 2.5x slower).
  void process(std::span<float> buf) noexcept {
    const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    float z1 = s1, z2 = s2;
    for (float& x : buf) {
      const float in = x;
      const float y = c0 * in + z1;
      z1 = c1 * in - d1 * y + z2;
      z2 = c2 * in - d2 * y;
      x = y;
    }
    s1 = z1;
    s2 = z2;
  }

  void clear() noexcept {
    s1 = 0.0f;
    s2 = 0.0f;
  }

  // A state that has died away (both values below 1e-20) becomes exactly 0, so a filter
  // fed silence never runs on subnormal numbers. Once per block is enough.
  void settle() noexcept {
    if (s1 < 1e-20f && s1 > -1e-20f && s2 < 1e-20f && s2 > -1e-20f) clear();
  }
};

}  // namespace dsp
