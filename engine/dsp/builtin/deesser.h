#pragma once
// Split-band de-esser: a fourth-order crossover at `freq`; when the upper band's level
// passes the threshold, only the part of the signal above the crossover is turned down (at
// most amount_db). Stereo-linked. Registry type "deesser".
//
// Tap: traces 0 reduction (dB), 1 detector envelope; raw rings 0 mono input, 1 mono output;
// levels 0 reduction (dB), 1 detector level (dB). Threads as every Processor.

#include <array>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::builtin {

class DeEsser final : public Processor {
 public:
  DeEsser();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // Nothing it leaves comes after a silence longer than a few milliseconds.
  float longest_silent_gap() const noexcept override { return 0.0f; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

  float reduction_db() const noexcept { return gr_; }

 private:
  tap::Traces traces_;
  // Per channel two low-pass sections in series, then two high-pass ones.
  std::array<std::array<Biquad, 4>, 2> split_{};
  float rate_ = 48000.0f;
  float threshold_ = -30.0f;
  float amount_ = 8.0f;
  float env_ = 0.0f;
  float gr_ = 0.0f;
};

}  // namespace dsp::builtin
