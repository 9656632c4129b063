#pragma once
// The algorithmic reverb (registry type "reverb"). Two engines share one output stage:
// algorithm 0 is the classic comb and all-pass model whose decay follows `size`; algorithms
// 1 plate, 2 hall, 3 room, 4 chamber and 5 space run one structure (pre-delay, eight early
// taps, four input diffusers per side, eight modulated delay lines mixed by a Householder
// matrix, each with its decay gain and damping low-pass) whose character comes from their
// row of constants (engine/dsp/space/algorithms.h). The output stage: low cut, width, high
// cut, the algorithm crossfade, ducking and the dry/wet mix.
//
// Switching the algorithm while playing fades the old tail out over 15 ms, clears the state
// and fades the new algorithm in from silence over 15 ms; before the first block it switches
// at once. A map without `algo` is a reverb stored before the algorithms and plays classic.
//
// Tap: traces 0 input peak, 1 wet peak; levels 0 duck reduction (dB), 1 phase of the first
// line's modulation (0..1), 2 current algorithm, 3 decay time (s). Threads as every Processor.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/builtin/ducker.h"
#include "engine/dsp/builtin/reverb_lines.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::space {

struct Algorithm;

// A fractional read position in a delay ring split once: `back` whole samples behind the
// write position, and the weight toward the next newer sample.
struct Split {
  std::uint32_t back = 1;
  float f = 0.0f;
};

class Reverb final : public Processor {
 public:
  static constexpr std::size_t kLines = 8;

  Reverb();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // The pre-delay: at most 500 ms, or a beat (3 s at 20 BPM) when it follows the tempo.
  float longest_silent_gap() const noexcept override { return 3.0f; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  using Comb = builtin::CombLine;
  using AllPass = builtin::AllPassLine;
  // The late network's settings: lengths (samples), decay gains, damping coefficients.
  struct Late {
    std::array<float, kLines> length{};
    std::array<float, kLines> gain{};
    std::array<float, kLines> damp{};
  };

  // The state every sample reads and writes. `process` works on a local copy and stores it
  // back after the block: the compiler may then keep it out of memory while the loop writes
  // the float delay lines, which it would otherwise have to assume alias these floats.
  struct Hot {
    Late late;                         // in force, gliding toward the targets
    std::array<float, kLines> damp{};  // damping filter states
    std::array<float, kLines> cos{};   // modulation phasors
    std::array<float, kLines> sin{};
    std::array<Biquad, 2> low{};                                  // low cut (high-pass), left and right
    std::array<Biquad, 2> high{};                                 // high cut (low-pass)
    Smoother predelay, size, mod_depth, early, width, mix, duck;  // pre-delay in samples
  };

  // The network's read positions that follow from the pre-delay and the size alone: worked
  // out once per block while those two hold still, else once per sample.
  // The early taps and the diffusers are read four at a time, so their whole samples back and
  // weights are kept as separate rows.
  struct Reads {
    Split pre;  // the pre-delayed input, both sides
    // Per tap pair: left, its right echo, right, its left echo.
    std::array<std::int32_t, 16> early_back{};
    std::array<float, 16> early_f{};
    // The four left diffusers, then the four right ones.
    std::array<std::int32_t, 8> diffuse_back{};
    std::array<float, 8> diffuse_f{};
  };

  void reads(const Algorithm& row, float pd, float size, Reads& out) const noexcept;
  // Clears every tail: classic filters, the 24 network buffers, damping and filter states.
  void clear_reverb(Hot& h) noexcept;
  void late_targets(const Algorithm& row, bool space) noexcept;
  void process_network(Hot& h, const Algorithm& row, bool space, const Reads& at, float xl, float xr,
                       float& wl, float& wr) noexcept;
  void process_classic(Hot& h, float xl, float xr, float& wl, float& wr) noexcept;

  // Classic engine, left and right.
  std::array<std::array<Comb, 8>, 2> combs_;
  std::array<std::array<AllPass, 4>, 2> all_passes_;
  // 0..7 late lines, 8..15 in-line all-passes (space), 16..19 left and 20..23 right diffusers.
  std::array<std::vector<float>, 24> net_;
  std::uint32_t net_len_ = 0;
  std::uint32_t net_pos_ = 0;
  std::array<std::vector<float>, 2> pre_;
  std::uint32_t pre_len_ = 0;
  std::uint32_t pre_pos_ = 0;

  tap::Traces traces_;
  unsigned algo_ = 1;
  unsigned target_algo_ = 1;
  float fade_ = 1.0f;
  bool snap_ = false;
  bool running_ = false;

  Hot hot_;
  Late late_target_;  // from this block's settings
  // The settings `late_target_` was worked out from (the row stands for algorithm and rate).
  struct LateKey {
    const Algorithm* row = nullptr;
    float size = 0.0f;
    float decay_s = 0.0f;
    float damping = 0.0f;
    bool operator==(const LateKey&) const = default;
  };
  LateKey late_key_;
  std::uint32_t renorm_ = 0;
  bool high_cut_on_ = false;
  fx::Ducker ducker_;

  float rate_ = 48000.0f;
  float glide_ = 0.002f;  // late-line settings, 30 ms
  float decay_s_ = 1.8f;
  float damping_ = 0.4f;
  float mod_rate_ = 0.6f;
  float predelay_ms_ = 20.0f;
  float predelay_sync_ = 0.0f;
};

}  // namespace dsp::space
