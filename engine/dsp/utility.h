#pragma once
// Utility: level trim, a short delay for lining up two microphones, polarity flip of one
// or both channels, and a mono sum. No latency to report, no tap, no state text.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/dsp/processor.h"

namespace dsp::utility {

class Utility final : public Processor {
 public:
  // 4096 samples of history per channel: 20 ms fits at every rate up to 192 kHz.
  static constexpr std::uint32_t kHistory = 4096;

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;

  std::uint32_t delay_samples() const noexcept { return delay_; }

 private:
  // One stretch of at most kHistory - delay frames: into the history, then out of it.
  void run(float* left, float* right, std::size_t n) noexcept;
  void set_gain(double db) noexcept;
  void set_delay(double ms) noexcept;
  void set_polarity(double value) noexcept;

  std::array<float, kHistory> buf_l_{};
  std::array<float, kHistory> buf_r_{};
  std::uint32_t delay_ = 0;
  float pol_l_ = 1;
  float pol_r_ = 1;
  std::uint32_t pos_ = 0;  // where the next input sample is written
  float rate_ = 48000;
  float gain_ = 1;
  bool mono_ = false;
};

}  // namespace dsp::utility
