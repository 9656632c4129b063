#pragma once
// The stereo phaser (registry type "phaser"): twelve first-order all-pass stages per channel
// swept around a centre frequency by the modulation clock, with feedback from the wet
// output. The stage count picks where the chain is tapped; a change crossfades over 10 ms
// from the old tap point to the new one. All twelve stages always run, so the cost does not
// depend on the count.
//
// Tap: traces 0 input peak, 1 output peak; levels 0 clock phase, 1 rate (Hz), 2 left sweep
// frequency at the block's last frame (Hz). Threads as every Processor.

#include <array>
#include <memory>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::modfx {

class Phaser final : public Processor {
 public:
  static constexpr std::size_t kStages = 12;

  Phaser();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  struct Stage {
    float x = 0.0f;  // previous input
    float y = 0.0f;  // previous output
  };
  struct Channel {
    std::array<Stage, kStages> stages{};
    float feedback = 0.0f;  // previous wet output
  };

  tap::Traces traces_;
  Smoother depth_, feedback_, center_, spread_, mix_;
  std::array<Channel, 2> ch_{};
  unsigned count_ = 6;
  unsigned prev_count_ = 6;
  float fade_ = 0.0f;  // 1 right after a count change, falls to 0 over 10 ms
  Clock clock_;
  float rate_ = 48000.0f;
  float rate_hz_ = 0.4f;
  float sync_ = 0.0f;
};

}  // namespace dsp::modfx
