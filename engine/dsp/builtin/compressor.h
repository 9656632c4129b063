#pragma once
// Feed-forward, stereo-linked compressor with a soft knee, parallel mix, a range cap and a
// filtered detector that may listen to a sidechain key. Registry type "compressor"; other
// devices embed it and call set_params and process directly.
//
// Tap: traces 0 input peak, 1 output peak, 2 gain reduction (dB), 3 key level (0 without
// a key); levels 0 gain reduction (dB), 1 whether a key was used in the last block.
// Threads as every Processor: prepare and set_params on the engine side, process and reset
// on the audio thread, never two at once.

#include <array>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::builtin {

class Compressor final : public Processor {
 public:
  Compressor();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // Nothing it leaves comes after a silence longer than a few milliseconds.
  float longest_silent_gap() const noexcept override { return 0.0f; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

  // The gain reduction in dB (0 or more) after the last sample.
  float reduction_db() const noexcept { return env_; }

 private:
  tap::Traces traces_;
  std::array<Biquad, 2> key_hp_{};
  float rate_ = 48000.0f;
  float threshold_ = -18.0f;
  float ratio_ = 3.0f;
  float knee_ = 6.0f;
  // Zero until the first set_params: the envelope then follows at once.
  float attack_ = 0.0f;
  float release_ = 0.0f;
  float makeup_ = 1.0f;
  float mix_ = 1.0f;
  float env_ = 0.0f;  // dB of reduction
  float range_ = 60.0f;
  bool key_filter_ = false;
  bool key_listen_ = false;
};

}  // namespace dsp::builtin
