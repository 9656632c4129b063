#pragma once
// The clipper (registry type "clipper"): clips at four times the host rate between
// linear-phase FIR interpolation and decimation (129-tap Kaiser low-pass), with a knee from
// hard (shape 0) to soft (shape 1) below the ceiling, then catches what the decimation
// filter puts back above the ceiling with a 16-sample look-ahead gain, so no output sample
// exceeds the ceiling. delta plays what was removed. Fixed latency: 48 samples (16 of
// interpolation, 16 of decimation, 16 of look-ahead) at every rate.
//
// Tap: traces 0 driven input level, 1 output peak, 2 clipping amount (dB); levels 0 block's
// largest clipping amount (dB), 1 block's largest driven input (linear), 2 ceiling (linear).
// Threads as every Processor; every ring is a fixed array inside the device.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/dsp/classic/glide.h"
#include "engine/dsp/frame.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::classic {

class Clipper final : public Processor {
 public:
  static constexpr std::uint32_t kLatency = 48;
  static constexpr std::size_t kDownTaps = 129;
  static constexpr std::size_t kPhaseTaps = 33;

  Clipper();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::uint32_t latency() const noexcept override { return kLatency; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

  // The decimation filter: a low-pass at the host Nyquist frequency, unity gain at DC.
  const std::array<float, kDownTaps>& down_taps() const noexcept { return down_taps_; }

 private:
  tap::Traces traces_;
  std::array<std::array<float, kPhaseTaps>, 4> up_taps_{};  // per phase, oldest sample first
  std::array<Frame, kPhaseTaps> up_phases_{};               // the same, the four phases in lanes
  std::array<float, kDownTaps> down_taps_{};
  // Rings stored twice over so a filter reads its window as one contiguous run.
  std::array<std::array<float, 128>, 2> up_history_{};
  std::array<std::array<float, 512>, 2> down_ring_{};
  std::array<std::array<float, 64>, 2> dry_ring_{};
  std::array<float, 64> need_ring_{};  // 32 slots, each stored twice (at i and i + 32)
  std::array<float, 64> held_ring_{};
  std::array<std::array<float, 32>, 2> out_ring_{};
  std::uint64_t up_pos_ = 0;
  std::uint64_t down_pos_ = 0;
  std::uint64_t dry_pos_ = 0;
  std::uint64_t look_pos_ = 0;
  float held_ = 1.0f;
  float release_ = 0.99f;
  float dry_env_ = 0.0f;
  float out_env_ = 0.0f;
  float env_decay_ = 0.999f;
  Glide input_{1.0f, 1.0f}, output_{1.0f, 1.0f}, ceiling_{0.8912509f, 0.8912509f}, shape_{0.3f, 0.3f},
      delta_{0.0f, 0.0f};
  bool primed_ = false;
};

}  // namespace dsp::classic
