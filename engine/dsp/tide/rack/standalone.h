#pragma once
// Seven rack units as insert effects of their own: "shimmer", "ott", "distortion", "shifter",
// "gater", "autowah" and "pump". The device keeps the unit's settings as its own parameter
// table, runs the unit on 64-frame chunks (the transport position advanced per chunk, the
// sidechain key cut to the chunk, note 220 Hz) and publishes input and output scopes and the
// unit's meters on its tap (bins 0..7).
//
// Threads as every Processor: prepare and set_params on the engine side, process and reset
// on the audio thread; process allocates nothing.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/dsp/param_spec.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tide/rack/unit.h"

namespace dsp::tide {

namespace fx {

class Standalone final : public Processor {
 public:
  Standalone(std::unique_ptr<Unit> unit, std::span<const ParamSpec> specs);

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::uint32_t latency() const noexcept override { return unit_->latency(); }
  float longest_silent_gap() const noexcept override { return unit_->longest_silent_gap(values_); }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return tap_; }

  std::span<const float> values() const noexcept { return values_; }

 private:
  std::vector<float> values_;
  std::unique_ptr<Unit> unit_;
  std::span<const ParamSpec> specs_;
  std::shared_ptr<tap::FxTap> tap_;
  float sample_rate_ = 48000;
};

}  // namespace fx

namespace standalone {

// The device for one of the seven type names (exact, case-sensitive), or none.
std::unique_ptr<Processor> create(std::string_view type);

}  // namespace standalone

}  // namespace dsp::tide
