#pragma once
// Voice Shifter (registry type "voice"): pitch and formant shifting for vocal character,
// built on an embedded Vocal Tune. The Voice's parameters become a parameter map for the
// Tune (a pure shifter with amount 0; snapped to the key with quantize; onto one note with
// robot), and the Voice adds a saturation stage, a dry/wet blend against the input delayed
// by the Tune's latency, and an output trim. Latency and tap are the Tune's.
// Threads as every Processor.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/tune/tune.h"

namespace dsp::vocal_rhythm::voice {

class Voice final : public Processor {
 public:
  static constexpr std::size_t k_tune_keys = 29;

  Voice();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::uint32_t latency() const noexcept override { return latency_; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return tune_.tap(); }

  // What the embedded Tune was last given, for tests.
  const ParamMap& tune_params() const noexcept { return tune_map_.map(); }
  float drive_db() const noexcept { return drive_; }
  std::size_t dry_length() const noexcept { return dry_l_.size(); }

 private:
  void fill_tune_map() noexcept;

  tune::Tune tune_;
  std::array<double, k_tune_keys> tune_values_{};
  ParamBuf tune_map_;
  double project_key_ = -1, project_scale_ = 2;
  std::uint32_t latency_ = 0;
  std::vector<float> dry_l_, dry_r_;
  std::size_t dry_mask_ = 0;
  std::size_t write_ = 0;
  float drive_ = 0, mix_ = 1, out_gain_ = 1;
  float drive_smooth_ = 0, mix_smooth_ = 1, gain_smooth_ = 1;
  float coef_ = 0.002f;
  float prev_l_ = 0, prev_r_ = 0;
  float sr_ = 48000;
};

}  // namespace dsp::vocal_rhythm::voice
