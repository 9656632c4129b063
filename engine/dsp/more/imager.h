#pragma once
// Stereo imager (registry type "imager"): scales the side signal, can keep the side signal
// out below a frequency so the low end stays centred, trims the output, and meters
// correlation and width.
//
// Tap: raw rings 0 left output, 1 right output; levels 0 correlation (-1..1), 1 width
// (dB of side over mid), 2 and 3 the block's left and right output peaks.
// Threads as every Processor.

#include <array>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::more {

class Imager final : public Processor {
 public:
  Imager();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  tap::Traces traces_;
  std::array<Biquad, 2> side_hp_{};
  float rate_ = 48000.0f;
  float width_ = 1.0f;
  float out_gain_ = 1.0f;
  bool mono_low_ = false;
  // Running averages over about 150 ms: l*r, l^2, r^2, mid^2, scaled side^2.
  std::array<float, 5> avg_{};
};

}  // namespace dsp::more
