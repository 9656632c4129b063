#pragma once
// Transient shaper (registry type "transient"): raises or lowers the onset and the tail of
// sounds by comparing three envelope followers in dB, so its action does not depend on the
// level. Stereo-linked.
//
// Tap: traces 0 input level, 1 output level, 2 gain (dB, latest value); level 0 the gain.
// Threads as every Processor.

#include <memory>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::more {

class Transient final : public Processor {
 public:
  Transient();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // Nothing it leaves comes after a silence longer than a few milliseconds.
  float longest_silent_gap() const noexcept override { return 0.0f; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

  float gain_db() const noexcept { return gain_; }

 private:
  tap::Traces traces_;
  float rate_ = 48000.0f;
  float attack_db_ = 0.0f;
  float sustain_db_ = 0.0f;
  float fast_ = 0.0f;
  float slow_ = 0.0f;
  float sustain_ = 0.0f;
  float gain_ = 0.0f;
};

}  // namespace dsp::more
