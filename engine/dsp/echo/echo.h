#pragma once
// The styled stereo echo (registry type "delay"): digital, tape, analog, a three-head space
// echo and ping-pong. Four delay lines and one of three routings: two cross-coupled lines
// per channel (stereo), a left-right pair (ping-pong), or a multi-head loop per channel
// (space echo). The loop carries the loop filters, the style's low-pass and the saturation;
// the output taps the raw line reads. Large time changes of the clean styles crossfade
// between two reads; everything else glides like tape.
//
// Tap: traces 0 input peak, 1 wet peak; levels 0 delay time (s), 1 duck reduction (dB),
// 2 slow wobble phase, 3 feel (fraction). Threads as every Processor; the lines are sized
// in prepare (4.5 s at the rate).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/builtin/ducker.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp {
struct StereoBiquad;
}  // namespace dsp

namespace dsp::echo {

class Echo final : public Processor {
 public:
  Echo();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }
  // Audio thread. The longest repeat time at the settings (a synced time at the slowest
  // tempo, 20 BPM), with the swing, the space echo's farthest head and the wobble's reach;
  // never more than the lines hold.
  float longest_silent_gap() const noexcept override;

  // Current delay in samples (0 before the first block).
  float delay_samples() const noexcept { return cur_; }

 private:
  // Lines: 0 A left, 1 B left, 2 A right, 3 B right. Filters likewise by line.
  float read(int line, float d) const noexcept;
  float xread(int line, float d_new, float d_old, float x) const noexcept;
  float loop(int line, float v) noexcept;
  void write(int line, float v) noexcept;
  // A block's steps around its samples: the style's filter, and the four loop lanes in and out.
  void design_style(float target, bool space) noexcept;
  void gather_lanes(StereoBiquad& hp, StereoBiquad& lp, StereoBiquad& st) const noexcept;
  void scatter_lanes(const StereoBiquad& hp, const StereoBiquad& lp, const StereoBiquad& st) noexcept;
  void settle_loop_filters() noexcept;

  std::array<std::vector<float>, 4> lines_;
  std::uint32_t len_ = 0;
  std::uint32_t w_ = 0;
  tap::Traces traces_;
  Smoother feedback_, mix_, feel_, saturation_, wobble_, duck_, width_;
  std::uint32_t style_ = 0;
  std::uint32_t heads_ = 6;
  std::array<Biquad, 4> loop_hp_{};
  std::array<Biquad, 4> loop_lp_{};
  std::array<Biquad, 4> style_lp_{};
  fx::Ducker ducker_;
  float rate_ = 48000.0f;
  float glide_ = 0.0005f;
  float cur_ = 0.0f;
  float prev_ = 0.0f;
  float xpos_ = 1.0f;
  float xstep_ = 0.001f;
  float time_ms_ = 350.0f;
  float sync_ = 0.0f;
  float style_fc_ = 0.0f;
  float slow_ = 0.0f;
  float fast_ = 0.0f;
  bool ping_pong_ = false;
};

}  // namespace dsp::echo
