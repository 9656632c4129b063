#pragma once
// Short-time magnitude spectra and the note/hit onsets found from their spectral flux.
// Pure functions on the caller's thread (commands and jobs, never the audio path): each call
// plans its own transform and allocates its results. Samples that are not finite read as
// silence.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/analysis/fft.h"

namespace analysis {

// The number of whole frames of `window` samples every `hop` in `length` samples.
std::size_t frame_count(std::size_t length, std::size_t window, std::size_t hop);

// Hann-windowed frames of a signal and their spectra, one frame at a time: the one framing
// the spectral measurements share (stft, onsets, the transient detector, the beat tracker).
// Planned once per object; each run() allocates nothing.
class FrameSpectra {
 public:
  explicit FrameSpectra(std::size_t window);

  // Transforms the `window` samples from `in`; power() and magnitude() then hold bins
  // 0 … window / 2 of the unscaled transform.
  void run(const float* in) noexcept;
  const float* power() const noexcept { return power_.data(); }
  const float* magnitude() const noexcept { return magnitude_.data(); }
  std::size_t bins() const noexcept { return bins_; }
  // out[k] = log(1 + gain × |X[k]|) for every bin.
  void log_magnitude(float gain, float* out) const noexcept;

 private:
  std::size_t window_, bins_;
  RealFft fft_;
  std::vector<float> hann_, power_, magnitude_;  // the last two padded to whole vectors
};

// Magnitudes |X[k]| of the unscaled forward transform of Hann-windowed frames: a full-scale
// sine at a bin centre reads about window / 4. Bin k lies at k × sample_rate / window Hz.
struct Spectra {
  std::vector<std::vector<float>> frames;  // time order, window / 2 + 1 values each
  std::size_t window = 0;
  std::size_t hop = 0;
};

// Frame f covers samples f × hop … f × hop + window - 1; no padding, so a signal shorter than
// the window gives no frames and a last partial frame is dropped. A hop of 0 counts as 1.
Spectra stft(std::span<const float> samples, std::size_t window, std::size_t hop);

// Note and hit starts as sample indices, from the log-magnitude flux of a 1024/256 transform,
// each placed on a 32-sample grid at the steepest rise of high-frequency energy. Onsets are at
// least 60 ms apart. sensitivity 1 is neutral; lower finds fewer (values below 0.1 act as 0.1).
std::vector<std::uint64_t> onsets(std::span<const float> samples, float sample_rate, float sensitivity);

}  // namespace analysis
