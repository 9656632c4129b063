#pragma once
// Look-ahead brickwall limiter: delays the signal by 5 ms, estimates the coming peaks
// (with the peaks between samples), and turns the gain down before they arrive so that no
// output sample passes the ceiling. Meters the output's loudness and true peak. Registry
// type "limiter"; the master's mastering chain uses it too.
//
// Tap: traces 0 input peak, 1 output peak, 2 applied reduction (dB); levels 0 smoothed
// reduction (dB), 1 held true peak (dBTP, falling 20 dB/s), 2 momentary and 3 short-term
// loudness (LUFS), 4 largest true peak since reset (dBTP).
// Threads as every Processor; the look-ahead buffers are sized in prepare.

#include <array>
#include <memory>
#include <vector>

#include "engine/dsp/frame.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tap/loudness.h"

namespace dsp::builtin {

class Limiter final : public Processor {
 public:
  static constexpr int kTaps = 12;

  Limiter();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // Nothing it leaves comes after a silence longer than a few milliseconds.
  float longest_silent_gap() const noexcept override { return 0.0f; }
  std::uint32_t latency() const noexcept override { return look_; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  void clear_window() noexcept;

  tap::Traces traces_;
  tap::Loudness meter_;
  std::vector<float> delay_l_;
  std::vector<float> delay_r_;
  // The smallest gain asked for inside the look-ahead window, kept as a monotonic queue of
  // (gain, sample number) pairs so each sample costs O(1) instead of a scan of the window.
  std::vector<float> min_gain_;
  std::vector<std::uint64_t> min_at_;
  std::uint32_t min_head_ = 0;
  std::uint32_t min_size_ = 0;
  std::uint64_t count_ = 0;
  std::uint32_t look_ = 240;
  std::uint32_t pos_ = 0;
  // The newest kTaps gained input samples as {left, right, left, right}, stored twice so
  // that the window, oldest first, is always the contiguous run from hist_pos_.
  std::array<Frame, 2 * kTaps> hist_{};
  std::uint32_t hist_pos_ = 0;
  // Windowed-sinc rows for the points a quarter, half and three quarters between history
  // positions 5 and 6: the first two rows as {a, a, b, b}, the third as {c, c, 0, 0}.
  std::array<Frame, kTaps> interp01_{};
  std::array<Frame, kTaps> interp2_{};
  float rate_ = 48000.0f;
  float in_gain_ = 1.0f;
  float ceiling_ = 0.89f;
  float release_ = 0.0f;
  float gain_ = 1.0f;
};

}  // namespace dsp::builtin
