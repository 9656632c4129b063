#pragma once
// The three-band compressor (registry type "multiband"): fourth-order Linkwitz-Riley
// crossovers split the signal at low_freq and high_freq (the upper one at least 1.5 times
// the lower); the low band also passes an all-pass at the upper crossover so the three bands
// sum flat. Each band compresses on its own threshold and ratio with shared attack and
// release, the channels linked; with a sidechain key, the key is split the same way and
// each band follows the same band of the key.
//
// Tap: traces 0..2 gain reduction (dB) and 3..5 level of the low, mid and high band; raw
// rings 0 input and 1 output (mono); levels 0..2 gain reduction (dB), 3..5 block peak (dB)
// of each band. Threads as every Processor.

#include <array>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/stereo_biquad.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::more {

class Multiband final : public Processor {
 public:
  Multiband();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  // Two low-pass and two high-pass sections at one frequency: each pair is a fourth-order
  // Linkwitz-Riley filter.
  // Both channels in the lanes of each section.
  struct Split {
    std::array<StereoBiquad, 2> low;
    std::array<StereoBiquad, 2> high;
    void design(float rate, float freq) noexcept;
    Frame lows(Frame x) noexcept { return low[1].step(low[0].step(x)); }
    Frame highs(Frame x) noexcept { return high[1].step(high[0].step(x)); }
    void clear() noexcept;
    void settle() noexcept;  // states below 1e-20 become 0
  };
  struct Bands {
    Frame low = {}, mid = {}, high = {};
  };
  struct SignalChannel {
    Split low_split, high_split, phase;
    Bands split(Frame x) noexcept;
  };
  struct KeyChannel {
    Split low_split, high_split;
    Bands split(Frame x) noexcept;
  };
  struct Band {
    float threshold = -20.0f;
    float ratio = 2.0f;
    float gain = 1.0f;
    float reduction = 0.0f;  // dB, 0 or more
  };

  SignalChannel sig_{};
  KeyChannel key_{};
  std::array<Band, 3> bands_{};
  float attack_ = 0.0f;
  float release_ = 0.0f;
  float rate_ = 48000.0f;
  tap::Traces traces_;
};

}  // namespace dsp::more
