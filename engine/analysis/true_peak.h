#pragma once
// True (inter-sample) peak of one channel: the largest magnitude of the signal oversampled
// four times through the program's true-peak interpolating filter (engine/dsp/
// true_peak_filter.h), the samples themselves included. The signal is taken as silent before
// its first and after its last sample, so every sample counts.
//
// Any thread; no failure. Linear amplitude (1 = full scale); 0 for no samples. Not-a-number
// samples are passed over. Callers convert to dBTP themselves. TruePeakMeter measures a
// signal that arrives block by block; true_peak() runs one over the whole signal, so the two
// agree bit for bit however the signal is cut.

#include <array>
#include <cstddef>
#include <span>

#include "engine/dsp/true_peak_filter.h"

namespace analysis {

float true_peak(std::span<const float> samples);

class TruePeakMeter {
 public:
  // The next samples. A cancelled job (util::stop_requested) ends the measurement; the peak
  // is then that of what was measured before.
  void add(std::span<const float> samples);
  // The peak of everything added so far, the silence after it included.
  float peak() const;

 private:
  static constexpr std::size_t kBefore = dsp::k_true_peak_taps / 2 - 1;  // taps before a point's left sample
  static constexpr std::size_t kAfter = dsp::k_true_peak_taps - 1 - kBefore;
  static constexpr std::size_t kHistory = dsp::k_true_peak_taps - 1;
  static constexpr std::size_t kChunk = 1024;
  static constexpr std::size_t kBlock = 256;      // points that share one look at their samples
  static constexpr std::size_t kStretch = 65536;  // points between two looks at the cancel flag

  // The points whose taps lie within the first `points + kHistory` samples from w.
  void run(const float* w, std::size_t points);

  // The kHistory samples before the pending ones, then the pending samples, then room for
  // the silence after the signal.
  std::array<float, kHistory + kChunk + kAfter> window_{};
  std::size_t pending_ = 0;
  // Points before the signal's own are not counted: the first is the one after the silent
  // sample before it.
  std::size_t skip_ = kAfter - 1;
  std::size_t chunks_ = 0;
  float peak_ = 0.0f;
  bool stopped_ = false;
};

}  // namespace analysis
