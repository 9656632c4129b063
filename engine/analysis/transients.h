#pragma once
// The one transient detector: attacks (note starts, drum hits, plucks) in one channel as
// sample indices, strictly increasing. Time stretching, warp markers, elastic quantise, the
// beat tracker and the clip onset listing all call it. A peak of the log-magnitude flux counts
// only where the energy of one of four bands (edges 200, 800, 3200 Hz) rises clearly; each
// accepted peak then moves back to where the attack starts in the waveform.
//
// Pure and reentrant: any thread; nothing survives the call. Input shorter than 3072 samples
// or with a peak under 1e-6 gives no transients. Samples that are not finite read as silence.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace analysis::onset {

// sensitivity 1 is neutral, larger finds more (callers pass 0.3 … 3; below 0.1 acts as 0.1).
std::vector<std::uint64_t> transients(std::span<const float> samples, float sample_rate, float sensitivity);

// What the detector reads of each 1024/256 Hann frame (analysis::FrameSpectra), gathered by a
// caller that transforms those frames anyway (the beat tracker) and then handed to
// transients() below, which gives what transients() above gives for the same samples.
class Readings {
 public:
  // For `length` finite samples whose largest magnitude is `peak`.
  Readings(std::size_t length, float peak, float sample_rate);
  // False when the input is too short or silent, or the rate is not usable: add() then
  // does nothing and no transients are found.
  bool usable() const noexcept { return usable_; }
  // Magnitudes enter the flux as log(1 + log_gain() × |X[k]|), bins 1 … 512.
  float log_gain() const noexcept { return gain_; }
  // The next frame: its log-magnitude flux (0 for the first frame) and its power, bins 0 … 512.
  void add(float flux, const float* power);

 private:
  friend std::vector<std::uint64_t> transients(std::span<const float>, const Readings&, float, float);
  bool usable_ = false;
  float gain_ = 0.0f;
  std::array<std::size_t, 3> edges_{};       // bins of 200, 800 and 3200 Hz
  std::vector<float> flux_;                  // one per frame
  std::vector<std::array<float, 4>> bands_;  // raw band energies per frame
  float loudest_band_ = 0.0f;
};

// `samples` are the finite samples the readings were taken from.
std::vector<std::uint64_t> transients(std::span<const float> samples, const Readings& readings,
                                      float sample_rate, float sensitivity);

}  // namespace analysis::onset
