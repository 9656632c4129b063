#pragma once
// Loudness (momentary, short-term) and true-peak meter of a stereo signal, after ITU-R
// BS.1770: K-weighting, 100 ms block powers over a 3 s ring, fourfold oversampled peaks.
// Owned and run by one device on the audio thread; nothing here allocates. The device
// publishes the readings on its tap.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/dsp/biquad.h"
#include "engine/dsp/stereo_biquad.h"

namespace dsp::tap {

class Loudness {
 public:
  // Pass-through filters, a block of 4800 samples, readings at their floor.
  Loudness() noexcept;

  // Designs the K-weighting filters and the 100 ms block for the rate. Keeps readings.
  void prepare(float sample_rate) noexcept;
  // Back to the initial readings and histories; keeps the design.
  void reset() noexcept;

  // One stereo sample. Audio thread.
  void push(float l, float r) noexcept;
  // n stereo samples, as n calls of push (one call for a run). Audio thread.
  void push_run(const float* l, const float* r, std::size_t n) noexcept;
  // Lets the peak hold fall by 20 dB a second over `frames` samples; once per block.
  void release_hold(std::uint32_t frames) noexcept;

  // LUFS; -120 until a block has ended, and for silence.
  float momentary() const noexcept { return momentary_; }
  float short_term() const noexcept { return short_term_; }
  // Linear true peaks: the falling hold and the all-time largest.
  float peak_hold() const noexcept { return peak_hold_; }
  float peak_max() const noexcept { return peak_max_; }

 private:
  static constexpr int kPhases = 4;
  static constexpr int kTaps = 12;
  static constexpr int kBlocks = 30;

  // Both channels' true peaks, in lanes 0 and 1.
  Frame true_peak() const noexcept;

  // Two phases' coefficients per vector, each in the lanes of both channels: phases 0 and 1
  // as {f0, f0, f1, f1}, phases 2 and 3 likewise.
  std::array<Frame, kTaps> fir01_{};
  std::array<Frame, kTaps> fir23_{};
  // Each sample as {left, right, left, right}, newest first from hist_pos_ and stored twice
  // so that the window is always one contiguous run.
  std::array<Frame, 2 * kTaps> hist_{};
  int hist_pos_ = 0;
  std::array<double, kBlocks> powers_{};
  // A high shelf then a high-pass, both channels in the lanes.
  std::array<StereoBiquad, 2> k_weight_{};
  double block_sum_ = 0.0;
  std::uint64_t ring_pos_ = 0;
  std::uint64_t filled_ = 0;
  std::uint32_t in_block_ = 0;
  std::uint32_t block_len_ = 4800;
  float sample_rate_ = 48000.0f;
  float momentary_ = -120.0f;
  float short_term_ = -120.0f;
  float peak_hold_ = 0.0f;
  float peak_max_ = 0.0f;
};

}  // namespace dsp::tap
