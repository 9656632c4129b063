#pragma once
// Test material whose right answer is known: synthetic guitar and bass parts, played through
// reference amps and cabinets of our own (the true rigs), optionally in a backing mix and a
// room. Deterministic: the same arguments give the same samples. Pure; any thread.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/color/oversampler.h"

namespace tonecast::bench {

struct TrueRig {
  enum Model : int { Clean = 0, Crunch = 1, HighGain = 2, Bass = 3 };
  // The reference amp and its cabinet; as long as the input.
  static std::vector<float> process_raw(int model, const std::vector<float>& x, float rate);

  // A reference amp (model 0 to 3) at `rate`, its filters and stage at rest.
  TrueRig(int model, float rate);
  // The amp without its cabinet and final high-pass: one sample out per sample in; the
  // filter and stage states go on from one call to the next.
  std::vector<float> run_samples(const std::vector<float>& x);

 private:
  // The model's stage on one sub-sample at four times the rate.
  float shape(float z);

  int model_;
  float c_lo_ = 0, c_hi_ = 0;  // the one-pole coefficients at the four-fold rate
  dsp::color::Oversampler os_;
  dsp::Biquad clean_;                    // the clean band under 200 Hz
  std::vector<dsp::Biquad> in_, out_;    // the input and output EQ
  float e_ = 0, f_ = 0, g_ = 0, h_ = 0;  // the stage's one-pole states
  float env_ = 0;                        // the stage's level follower
};

// The reference cabinet of a model: trunc(rate * 0.04) taps.
std::vector<float> true_cab(int model, float rate);

// A part of trunc(rate * seconds) samples; styles 0 to 2 are guitar parts, 3 a bass line.
std::vector<float> performance(int style, std::uint32_t seed, float rate, double seconds);

// Adds one additively synthesised string note into `buf` from `start`.
void pluck(std::vector<float>& buf, std::size_t start, bool bass, std::uint32_t& state, float rate, float f0,
           float amplitude, float seconds, float mute);

// Drums, a synth part and a second instrument (a guitar when the part is a bass, else a bass).
std::pair<std::vector<float>, std::vector<float>> backing(std::size_t n, bool bass, std::uint32_t seed,
                                                          float rate, float level);

// An echo and a small reverberation around a mono part.
std::pair<std::vector<float>, std::vector<float>> add_space(const std::vector<float>& x, float rate);

}  // namespace tonecast::bench
