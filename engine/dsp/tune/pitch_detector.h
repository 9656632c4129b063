#pragma once
// The period of one monophonic voice, found in real time: the input is low-passed and
// decimated to about 12 kHz, and every 4 ms (2 ms once locked onto a voice) a normalised
// square difference over the newest samples picks the period. Vocal Tune and Doder each own
// one and push every input sample on the audio thread; push allocates nothing.

#include <array>
#include <cstdint>

#include "engine/dsp/biquad.h"

namespace dsp::tune {

class PitchDetector {
 public:
  static constexpr std::uint32_t k_history = 2048;
  static constexpr std::uint32_t k_max_lag = 258;

  // Engine thread. Sets the rate, the filters and the mid voice's search range; clears.
  void prepare(float sample_rate) noexcept;
  // The lags that cover lowest_hz … highest_hz, within 3 … 258 detector samples.
  void set_range(float lowest_hz, float highest_hz) noexcept;
  // Audio thread. True when an analysis ran on this sample.
  bool push(float x) noexcept;
  void reset() noexcept;

  // Detector samples; 0 = no pitch. period() × decimation() is the period in input samples.
  float period() const noexcept { return period_; }
  float clarity() const noexcept { return clarity_; }
  bool locked() const noexcept { return locked_; }
  std::uint32_t decimation() const noexcept { return decimation_; }
  float det_rate() const noexcept { return det_rate_; }
  std::uint32_t min_lag() const noexcept { return min_lag_; }
  std::uint32_t max_lag() const noexcept { return max_lag_; }

 private:
  void analyse() noexcept;
  void unvoiced(bool clear_clarity) noexcept;

  std::array<float, k_history> history_{};
  std::array<float, 528> scratch_{};
  std::array<float, 268> nsdf_{};
  std::uint32_t decimation_ = 4;
  std::uint32_t min_lag_ = 10;
  std::uint32_t max_lag_ = 200;
  float det_rate_ = 12000;
  Biquad anti_alias_;
  Biquad dc_block_;
  float acc_ = 0;
  std::uint32_t acc_count_ = 0;
  float dither_ = 1e-15f;
  float period_ = 0;
  float clarity_ = 0;
  float jump_period_ = 0;
  std::uint8_t jump_count_ = 0;
  float peak_power_ = 0;
  float last_period_ = 0;
  bool locked_ = false;
  std::uint8_t voiced_run_ = 0;
  std::uint8_t unvoiced_run_ = 0;
  std::uint32_t written_ = 0;
  std::uint32_t since_analysis_ = 0;
};

// The record Vocal Tune and Doder embed, under the name their set-up uses.
using Detector = PitchDetector;

}  // namespace dsp::tune
