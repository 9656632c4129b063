#pragma once
// The bus compressor (registry type "buscomp"): a stereo-linked feed-forward VCA glue
// compressor with stepped ratio (2, 4, 10), attack and release, a 3 dB knee, a
// program-dependent automatic release (a fast envelope for single hits, a slow one that
// holds the release back under sustained compression), a high-pass on what the detector
// hears and a sidechain key.
//
// Tap: traces 0 input peak, 1 output peak, 2 gain reduction (dB), 3 keyed detector level;
// levels 0 gain reduction (dB), 1 keyed (0 or 1), 2 slow envelope (dB, automatic mode).
// Threads as every Processor.

#include <array>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/classic/glide.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::classic {

class BusComp final : public Processor {
 public:
  BusComp();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  tap::Traces traces_;
  std::array<Biquad, 2> key_hpf_{};
  float rate_ = 48000.0f;
  Glide threshold_{-10.0f, -10.0f}, slope_{0.75f, 0.75f}, makeup_{1.0f, 1.0f}, mix_{1.0f, 1.0f};
  float attack_ = 0.0f, release_ = 0.0f;
  float auto_fast_release_ = 0.0f, auto_slow_release_ = 0.0f, auto_slow_attack_ = 0.0f;
  float hpf_hz_ = 20.0f;
  float fast_ = 0.0f;  // dB
  float slow_ = 0.0f;  // dB
  bool auto_ = true;
  bool hpf_on_ = false;
  bool primed_ = false;
};

}  // namespace dsp::classic
