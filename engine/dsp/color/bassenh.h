#pragma once
// The bass enhancer (registry type "bassenh"): psychoacoustic bass. A fourth-order
// Linkwitz-Riley split at `freq` per channel; the mono low band, normalised by its envelope,
// drives Chebyshev polynomials that make its 2nd, 3rd and 4th harmonics, which are
// band-limited (freq .. 6 x freq) and added to both channels so small speakers suggest the
// low note they cannot play. The original low band keeps its own level.
//
// Tap: raw rings 0 input, 1 output (mono), 2 generated harmonics; levels 0 envelope, 1 peak
// of the harmonics, 2 output peak. Threads as every Processor.

#include <array>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::color::bassenh {

// The weights of the 2nd, 3rd and 4th harmonics the shaper makes, and the gain the added
// signal takes at full amount (the panel draws its harmonic bars from the same numbers).
inline constexpr float k_harmonic_weights[3] = {0.9f, 0.55f, 0.25f};
inline constexpr float k_added_gain = 1.3f;

class BassEnh final : public Processor {
 public:
  BassEnh();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  void design(float freq) noexcept;

  tap::Traces traces_;
  Smoother freq_, harmonics_, bass_, output_;
  // Per channel: low-pass, low-pass, high-pass, high-pass at the crossover.
  std::array<std::array<Biquad, 4>, 2> split_{};
  // High-pass, high-pass at the crossover, low-pass, low-pass at six times it.
  std::array<Biquad, 4> harmonic_{};
  float rate_ = 48000.0f;
  float envelope_ = 0.0f;
  float release_ = 0.999f;
  float designed_;
};

}  // namespace dsp::color::bassenh
