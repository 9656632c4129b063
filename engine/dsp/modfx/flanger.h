#pragma once
// The flanger (registry type "flanger"): a delay of up to 10 ms swept by the modulation
// clock (a triangle), with feedback through the delay line. In through-zero mode the dry path
// is itself delayed by 10 ms so the swept delay passes in front of it and behind it; the wet
// path is then inverted, so the two cancel where they meet, and the device reports 10 ms of
// latency. Switching the mode glides the sound over 25 ms while the latency follows at once.
//
// Tap: traces 0 input peak, 1 output peak; levels 0 clock phase, 1 rate (Hz), 2 left delay
// relative to the dry path at the block's last frame (ms). Threads as every Processor.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::modfx {

class Flanger final : public Processor {
 public:
  Flanger();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::uint32_t latency() const noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  std::array<std::vector<float>, 2> lines_;  // N samples each: 30 ms and 4 of headroom
  std::uint64_t write_ = 0;
  tap::Traces traces_;
  Smoother zero_, delay_ms_, depth_, feedback_, spread_, mix_;
  std::array<float, 2> fed_{};  // previous wet output per channel
  Clock clock_;
  float rate_ = 48000.0f;
  float rate_hz_ = 0.25f;
  float sync_ = 0.0f;
  bool through_zero_ = false;
};

}  // namespace dsp::modfx
