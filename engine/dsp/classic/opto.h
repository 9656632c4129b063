#pragma once
// The opto compressor (registry type "opto"): a slow, program-dependent leveller modelled on
// a light-dependent cell. The cell's envelope drives a wide-knee curve (about 3:1, or 12:1
// with `limit`); a fast stage (10 ms attack, 60 ms release) and a slow stage (0.8 s attack,
// a 1 to 5 s tail) share the reduction, the tail lengthening with how long and how hard the
// device has worked (its memory). A biased tanh output stage adds mostly even harmonics.
//
// Tap: traces 0 detector level, 1 output peak, 2 gain reduction (dB); levels 0 reduction
// (dB), 1 memory (0..1), 2 tail (s), 3 slow share of the reduction (dB). Threads as every
// Processor.

#include <array>
#include <memory>

#include "engine/dsp/classic/curve.h"
#include "engine/dsp/classic/glide.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::classic {

class Opto final : public Processor {
 public:
  Opto();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  tap::Traces traces_;
  std::array<DcBlocker, 2> dc_{};
  float rate_ = 48000.0f;
  Glide threshold_{-14.8f, -14.8f}, gain_{1.0f, 1.0f}, mix_{1.0f, 1.0f}, warmth_{0.3f, 0.3f},
      limit_{0.0f, 0.0f};
  float cell_ = 0.0f;    // light cell envelope (linear)
  float fast_ = 0.0f;    // dB
  float slow_ = 0.0f;    // dB
  float memory_ = 0.0f;  // 0..1
  float reduction_ = 0.0f;
  // Cell attack and release, fast attack and release, slow attack, memory charge and decay.
  float cell_up_ = 0.0f, cell_down_ = 0.0f, fast_up_ = 0.0f, fast_down_ = 0.0f, slow_up_ = 0.0f,
        charge_ = 0.0f, discharge_ = 0.0f;
  bool primed_ = false;
};

}  // namespace dsp::classic
