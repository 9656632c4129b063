#pragma once
// Noise gate: opens at the threshold, holds, then closes to the range. A sidechain key, when
// routed, alone decides; the gain always applies to the device's own input. Registry type
// "gate".
//
// Tap: traces 0 input peak, 1 output peak, 2 key level (0 without a key); levels
// 0 attenuation (dB, 0 when open), 1 whether a key was used in the last block.
// Threads as every Processor.

#include <cstdint>
#include <memory>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::builtin {

class Gate final : public Processor {
 public:
  Gate();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // Nothing it leaves comes after a silence longer than a few milliseconds.
  float longest_silent_gap() const noexcept override { return 0.0f; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

  float gain() const noexcept { return gain_; }

 private:
  tap::Traces traces_;
  std::uint64_t hold_len_ = 0;
  std::uint64_t hold_ = 0;
  float rate_ = 48000.0f;
  float threshold_ = 0.005f;
  float closed_ = 0.01f;
  float attack_ = 0.0f;
  float release_ = 0.0f;
  float gain_ = 1.0f;
};

}  // namespace dsp::builtin
