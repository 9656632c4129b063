#pragma once
// The tube EQ (registry type "tubeeq"): a passive-style program equaliser. Per channel a low
// boost shelf and a low attenuation shelf a little higher (boost and cut together tighten
// the low end), a high bell with a width control, a gentle high attenuation shelf, a tube
// stage whose square term adds even harmonics that grow with level, and a 5 Hz DC blocker.
// The curve glides in log frequency and decibels and is redesigned at most every 32
// samples, so switching a frequency choice sweeps instead of clicking.
//
// Tap: raw rings 0 input and 1 output (mono); levels 0 peak of the tube stage's added
// signal, 1 output peak. Threads as every Processor.

#include <array>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::color::tubeeq {

// The curve in physical units: frequencies in Hz, gains in dB, width 0 (sharp) .. 1 (broad).
struct Curve {
  float low_hz = 60.0f;
  float low_boost_db = 3.0f;
  float low_atten_db = 2.0f;
  float high_hz = 10000.0f;
  float high_boost_db = 2.0f;
  float high_width = 0.6f;
  float atten_hz = 20000.0f;
  float atten_db = 0.0f;

  // Choices rounded and clamped to their lists; decibels as they come.
  static Curve from_params(const ParamMap& params) noexcept;
};

// The four sections a curve makes at a sample rate, as the device runs them (the panel draws
// the same): low boost shelf, low cut shelf, high bell, high cut shelf. Any thread.
struct Sections {
  Biquad low_boost, low_atten, high_bell, high_atten;
};
Sections design(const Curve& curve, float sample_rate) noexcept;

class TubeEq final : public Processor {
 public:
  TubeEq();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  // Steps the curve glides once and redesigns the sections when they moved (or forced).
  void update(bool force) noexcept;

  struct Channel {
    Biquad low_boost, low_atten, high_bell, high_atten, dc;
  };

  tap::Traces traces_;
  std::array<Smoother, 8> curve_{};  // log2 of the frequencies, the other values as they are
  Smoother drive_, output_;
  std::array<Channel, 2> ch_{};
  std::array<float, 8> designed_{};
  float rate_ = 48000.0f;
};

}  // namespace dsp::color::tubeeq
