#pragma once
// Videz's ladder: four trapezoidal one-pole stages (64-bit states) around a zero-delay
// feedback path with three saturators in series (overdrive feedback, mixer, ladder input), at
// four times the device rate. That chain is the one serial path of the voice, so it runs
// here on its own over a stretch of output samples, with everything that does not wait on it
// prepared beforehand. Audio thread; plain state.

#include <cstddef>

namespace dsp::videz::voice {

// The cutoff's reference pitch: cutoffs are held in octaves from middle C.
inline constexpr float kMiddleC = 261.6256f;

class Ladder {
 public:
  using D2 = double __attribute__((vector_size(16)));

  // Coefficients of one oversampled sample: the prewarped gain g = tan(π fc / rate4),
  // feedback k = 4.5 × resonance and bass compensation. `prepare` fills four at a time, one
  // per oversampled sample of an output sample, since the cutoff follows the filter
  // envelope at every step. Left uninitialised: the device fills a chunk's worth on the
  // stack for every chunk.
  struct Coefs {
    double G, G2, G3, G4, h, k_norm;  // G = g / (1 + g), h = 1 / (1 + g); k_norm = k / (1 + k G⁴)
    float G4f, in_gain;               // G⁴; (1 + k bass) / (1 + k G⁴)
    // The stages are linear: for input 0 the next state is a lower-triangular matrix times
    // the state, and the tap and the next sample's estimate (with the next sample's G and
    // h) are rows times it. Column j of the next state as the pairs of rows (0, 1) and
    // (2, 3); column j of (tap, estimate).
    D2 next01[2], next23[4], taps[4];
    D2 gain01, gain23;  // 2 Gⁱ⁺¹: the input's part of the next state
    double tap_gain;    // the input's part of the tap
    double est_gain;    // the input's part of the next sample's estimate
    double k_next;      // the next sample's k_norm
    // The saturators' terms with the gains that follow them folded in, in 32 bits.
    float in_q, in_l, y_q, y_l, f_gain, k_gain;
  };

  // Fills out[0..3] for the four oversampled samples of one output sample, sample j from its
  // cutoff oct[j] in octaves from middle C, for the tap of `slope` (0..3: 6 to 24 dB per
  // octave). Returns the last sample's cutoff in Hz.
  static float prepare(Coefs* out, const float* oct, float k, float bass, float rate4, int slope) noexcept;

  void clear() noexcept;

  // Runs the four oversampled samples of each of n output samples: `c` holds their
  // coefficients (4n, from `prepare`), `mix` the driven mixer sums (4n, before the feedback
  // is added), `feedback` the overdrive feedback gain of each output sample
  // (pre × 2.2 × feedback², 0 for none); writes the slope's tap (4n).
  void run(const Coefs* c, const float* feedback, const float* mix, float* taps, std::size_t n) noexcept;

 private:
  double s_[4] = {0, 0, 0, 0};
  float y4_ = 0;  // the last fourth-stage output, the feedback's source
};

}  // namespace dsp::videz::voice
