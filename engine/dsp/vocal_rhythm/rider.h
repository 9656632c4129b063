#pragma once
// Dered Evavi (registry type "rider"): rides a voice's gain toward a target level as an
// engineer rides a fader before compression. A 30 ms and an 8 ms mean square of the voice
// (through an 80 Hz high-pass when voice_only) give its level; the ride moves toward target −
// level within ±range at speed_ms, holds while the two levels are 6 dB or more apart (an onset
// or a sudden drop), and below the gate lets a boost decay and holds a cut. No latency.
// The same device run offline gives the rides that rider_write writes into automation.
//
// Tap: traces 0 input level, 1 output level (peak per interval), 2 ride in dB (latest);
// bins 0 ride in dB, 1 gated (1 or 0), 2 input level in dBFS. Threads as every Processor.

#include <cstdint>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::vocal_rhythm::rider {

class Rider final : public Processor {
 public:
  Rider();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

  // The current ride in dB: after a block, the value rider_write records.
  float ride_db() const noexcept { return ride_db_; }
  bool gated() const noexcept { return gated_; }
  float range_db() const noexcept { return range_db_; }
  float speed_ms() const noexcept { return speed_ms_; }
  float speed_coef() const noexcept { return speed_coef_; }

 private:
  void design() noexcept;

  tap::Traces traces_;
  float sr_ = 48000;
  float target_db_ = -18, range_db_ = 6, speed_ms_ = 250, gate_db_ = -50;
  float speed_coef_ = 0, slow_coef_ = 0, fast_coef_ = 0, release_coef_ = 0;
  float out_target_ = 1, out_gain_ = 1;
  Biquad hp_;
  float ms_slow_ = 0, ms_fast_ = 0;
  float ride_db_ = 0;
  bool voice_only_ = true;
  bool gated_ = true;
};

}  // namespace dsp::vocal_rhythm::rider
