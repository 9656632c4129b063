#pragma once
// Tremolo and auto-pan (registry type "tremolo"): level modulation with a sine, triangle,
// square or falling saw, free or locked to the song; the right channel's oscillator is
// offset by `phase` (180 degrees makes an auto-pan). A one-pole filter on each gain curve
// rounds the corners of the square and the saw.
//
// Tap: traces 0 input peak, 1 output peak; levels 0 clock phase, 1 rate (Hz), 2 left gain,
// 3 right gain. Threads as every Processor.

#include <memory>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::modfx {

class Tremolo final : public Processor {
 public:
  Tremolo();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  tap::Traces traces_;
  Smoother depth_, offset_, mix_;
  int shape_ = 0;
  float gain_l_ = 1.0f;
  float gain_r_ = 1.0f;
  Clock clock_;
  float rate_ = 48000.0f;
  float rate_hz_ = 4.0f;
  float sync_ = 0.0f;
  float corner_ = 0.01f;
};

}  // namespace dsp::modfx
