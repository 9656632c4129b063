#pragma once
// Videz's ladder: four trapezoidal one-pole stages (64-bit states) around a zero-delay
// feedback path with three saturators in series (overdrive feedback, mixer, ladder input), at
// four times the device rate. That chain is the one serial path of the voice, so it runs
// here on its own over a stretch of output samples, with everything that does not wait on it
// prepared beforehand. Audio thread; plain state.

#include <cstddef>

namespace dsp::videz::voice {

class Ladder {
 public:
  using D2 = double __attribute__((vector_size(16)));

  // Coefficients of one prewarped gain g = tan(π fc / rate4), feedback k = 4.5 × resonance
  // and bass compensation, for the four oversampled samples of one output sample. The
  // device sets the first two lines (G = g / (1 + g), h = 1 / (1 + g), G² and G⁴ formed in
  // 32 bits) and `finish` the rest. Left uninitialised: the device fills a chunk's worth on
  // the stack for every chunk.
  struct Coefs {
    double G, G2, G3, G4, h, k_norm;  // k_norm = k / (1 + k G⁴)
    float G4f, in_gain;               // G⁴; (1 + k bass) / (1 + k G⁴)
    // The stages are linear: for input 0 the next state is a lower-triangular matrix times
    // the state, and the tap and the next sample's estimate are rows times it. Column j of
    // the next state as the pairs of rows (0, 1) and (2, 3); column j of (tap, estimate).
    D2 next01[2], next23[4], taps[4];
    D2 gain01, gain23;  // 2 Gⁱ⁺¹: the input's part of the next state
    double tap_gain;    // the input's part of the tap
  };

  // Fills the matrices of `c` for the tap of `slope` (0..3: 6 to 24 dB per octave).
  static void finish(Coefs& c, int slope) noexcept;

  void clear() noexcept;

  // Runs the four oversampled samples of each of n output samples: `mix` holds the driven
  // mixer sums (4n, before the feedback is added), `feedback` the overdrive feedback gain of
  // each output sample (pre × 2.2 × feedback², 0 for none); writes the slope's tap (4n).
  void run(const Coefs* c, const float* feedback, const float* mix, float* taps, std::size_t n) noexcept;

 private:
  double s_[4] = {0, 0, 0, 0};
  float y4_ = 0;  // the last fourth-stage output, the feedback's source
};

}  // namespace dsp::videz::voice
