#pragma once
// The stereo chorus (registry type "chorus"): one modulated delay line per channel, the right
// channel's sine a quarter cycle ahead of the left, with feedback and a wet level. The dry
// signal falls to half as the wet rises (dry = 1 - mix / 2). Before prepare the device has no
// buffers and passes audio unchanged.
//
// Tap: no traces; levels 0 modulation phase, 1 block output peak. Threads as every Processor.

#include <array>
#include <memory>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::more {

class Chorus final : public Processor {
 public:
  Chorus();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // Nothing it leaves comes after a silence longer than a few milliseconds.
  float longest_silent_gap() const noexcept override { return 0.0f; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  std::array<std::vector<float>, 2> lines_;  // 100 ms each
  std::size_t write_ = 0;
  double phase_ = 0.0;  // 0..1
  tap::Traces traces_;
  float rate_ = 48000.0f;
  float rate_hz_ = 0.8f;
  float depth_ms_ = 3.0f;
  float delay_ms_ = 12.0f;
  float feedback_ = 0.0f;
  float mix_ = 0.4f;
};

}  // namespace dsp::more
