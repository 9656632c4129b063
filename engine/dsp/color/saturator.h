#pragma once
// The saturator (registry type "saturator"): the shared curve set run oversampled (2x or
// 4x), with pre- and de-emphasis around the console and tape curves, a tape head bump, a
// tone stage on the saturated signal only (low cut, tilt around 700 Hz, high cut), a
// parallel mix taken from the upsampled input so dry and wet leave through the same
// filters, loudness compensation and an output trim. A mode change crossfades the two
// curves over 12 ms.
//
// Tap: one raw ring of the mono output; levels 0 input peak, 1 output peak, 2 peak level
// that hit the curve (linear), 3 loudness compensation (dB). Threads as every Processor;
// the compensation is measured in set_params (engine side), never in process.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/color/oversampler.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::color::saturator {

// The gain that brings a curve's output back to the level of its input at drive `drive`
// (linear): with auto gain the geometric mean of the gains that restore a -15 dB and a
// -23 dB sine, within 0.05..4; without it a fixed 1 / sqrt(drive).
float comp(std::uint8_t type, bool auto_gain, float drive) noexcept;

class Saturator final : public Processor {
 public:
  Saturator();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // Nothing it leaves comes after a silence longer than a few milliseconds.
  float longest_silent_gap() const noexcept override { return 0.0f; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  void switch_mode(std::uint8_t mode, bool fade) noexcept;
  void design_mode() noexcept;
  // Steps the tone glides once and redesigns the tone sections when they moved (or forced).
  void design_tone(bool forced) noexcept;

  tap::Traces traces_;
  Smoother drive_, gain_, mix_, output_;
  Smoother tilt_, low_cut_, tone_;  // dB, log2 Hz, log2 Hz; stepped once per 32 samples
  std::uint64_t factor_ = 2;
  // Both channels in the lanes of each section (named _f_ beside the glides of the same name).
  StereoOversampler os_;
  StereoBiquad tilt_low_f_, tilt_high_f_, pre_f_, de_f_, bump_f_, low_cut_f_, tone_f_, dc_f_;
  float rate_ = 48000.0f;
  float fade_ = 0.0f;
  float fade_step_ = 0.01f;
  std::array<float, 3> designed_{};
  bool low_cut_on_ = false;
  bool has_params_ = false;
  std::uint8_t mode_ = 0;
  std::uint8_t prev_mode_ = 0;
};

}  // namespace dsp::color::saturator
