#pragma once
// The FET compressor (registry type "fet"): a fast, stereo-linked peak compressor with a
// fixed threshold of -10 dBFS after the input gain, stepped ratios 4, 8, 12 and 20 with
// their own knees, an "all ratios" curve that over-compresses loud hits, microsecond attack,
// and a biased tanh colour stage whose drive grows with the gain reduction, followed by a
// 5 Hz DC blocker. No sidechain, no latency.
//
// Tap: traces 0 detector level, 1 output peak, 2 gain reduction (dB); levels 0 gain
// reduction (dB), 1 colour (0..1), 2 all-ratios blend. Threads as every Processor.

#include <array>
#include <memory>

#include "engine/dsp/classic/curve.h"
#include "engine/dsp/classic/glide.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::classic {

class Fet final : public Processor {
 public:
  Fet();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

  // The static gain reduction (dB) at a detector level x dB above the threshold, for a
  // slope 1 - 1/ratio, a knee (dB) and an all-ratios blend 0..1.
  static float curve(float x, float slope, float knee, float all) noexcept;

 private:
  void timing() noexcept;

  tap::Traces traces_;
  std::array<DcBlocker, 2> dc_{};
  float rate_ = 48000.0f;
  Glide input_{2.0f, 2.0f}, output_{1.0f, 1.0f}, mix_{1.0f, 1.0f}, slope_{0.75f, 0.75f}, knee_{6.0f, 6.0f},
      all_{0.0f, 0.0f};
  float attack_us_ = 200.0f;
  float release_ms_ = 250.0f;
  float attack_ = 0.0f, release_ = 0.0f, all_attack_ = 0.0f, all_release_ = 0.0f;
  float reduction_ = 0.0f;  // dB, 0 or more
  bool primed_ = false;
};

}  // namespace dsp::classic
