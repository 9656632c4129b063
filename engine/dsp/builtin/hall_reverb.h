#pragma once
// A compact stereo hall: a predelay, eight damped feedback combs and four all-passes per
// channel, a low cut on the wet signal and a stereo width matrix. Not a registry device:
// instruments with an effect rack embed it and drive it through the Processor operations.
//
// Keys of set_params (missing ones fall back): size 0..1 (0.6), damping 0..1 (0.4),
// width 0..1 (1), mix 0..1 (0.2), predelay_ms (20), low_cut Hz (200).
//
// Threads: prepare and set_params on the engine side, process and reset on the audio thread,
// never two at once. All buffers are sized in prepare.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/builtin/reverb_lines.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::builtin {

class Reverb final : public Processor {
 public:
  static constexpr std::size_t kCombs = 8;
  static constexpr std::size_t kAllPasses = 4;

  Reverb();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

  // For tests and displays: the delay lengths in force (samples) and the predelay.
  std::uint32_t comb_length(int channel, std::size_t i) const noexcept;
  std::uint32_t predelay_samples() const noexcept { return predelay_; }

 private:
  using Comb = CombLine;
  using AllPass = AllPassLine;
  struct Channel {
    std::array<Comb, kCombs> combs;
    std::array<AllPass, kAllPasses> all_passes;
  };

  std::array<Channel, 2> ch_;
  std::vector<float> pre_;
  std::uint32_t pre_pos_ = 0;
  std::uint32_t predelay_ = 1;
  std::array<Biquad, 2> low_cut_{};
  tap::Traces traces_;
  float rate_ = 48000.0f;
  float size_ = 0.6f;
  float damping_ = 0.4f;
  float width_ = 1.0f;
  float mix_ = 0.2f;
};

}  // namespace dsp::builtin
