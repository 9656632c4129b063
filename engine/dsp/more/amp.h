#pragma once
// The guitar and bass amp (registry type "amp"): an input high-pass and voicing bell, a
// driven asymmetric tanh stage, the model's band limits, for crunch and high gain a second
// (and for high gain a third) clipping stage, the four-band tone stack and a fixed speaker
// cabinet of six sections. Built only from biquads and tanh; no oversampling, no latency.
//
// Tap: one raw ring of the mono output; levels 0 input peak, 1 peak of the driven signal
// entering the first stage, 2 output peak. Threads as every Processor; `amp_filters` any
// thread.

#include <array>
#include <memory>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/stereo_biquad.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::more {

// One section of the response the amp's panel draws.
struct AmpFilter {
  float freq_hz;
  float q;
  BiquadKind kind;
  float gain_db;
};

// The tone stack with the given gains (dB), then the cabinet's six sections when it is on.
std::vector<AmpFilter> amp_filters(bool cab, float bass, float mid, float treble, float presence);

class Amp final : public Processor {
 public:
  Amp();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // Nothing it leaves comes after a silence longer than a few milliseconds.
  float longest_silent_gap() const noexcept override { return 0.0f; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  // Sections in signal order: input, voicing, after the first stage, model low-pass, second
  // stage, bass, mid, treble, presence, then the six of the cabinet.
  static constexpr std::size_t kSections = 15;
  // Both channels in the lanes of each section.
  using Chain = std::array<StereoBiquad, kSections>;

  Chain chain_{};
  tap::Traces traces_;
  float rate_ = 48000.0f;
  float gain_ = 4.0f;
  float level_ = 1.0f;
  bool cab_ = true;
  int model_ = 1;
};

}  // namespace dsp::more
