#pragma once
// Resonance Suppressor (registry type "resonance"): a dynamic, frequency-selective attenuator.
// Overlapping short-time spectra (Hann, 75 % overlap) are compared with a smoothed version of
// themselves; bins that stick out by more than the selectivity threshold are pulled down by
// up to depth_db with a parabolic notch around them and per-bin attack and release, inside
// the focus range. Channels are handled linked, as mid and side, or on one of them; delta
// plays what is removed. Latency: one frame (1024 samples up to 60 kHz, else 2048).
//
// Tap: rings 0 mono input, 1 mono output (every sample), 2 the largest cut of each of 128
// display bands (per frame); bins 0 largest cut of the last frame (dB), 1 half the sample
// rate, 2 frame size, 3 1 once a frame was processed. Threads as every Processor.

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::vocal_rhythm::resonance {

// The first and last bin of each of 128 logarithmic display bands from 20 Hz to half the rate.
std::array<std::pair<std::uint16_t, std::uint16_t>, 128> display_bands(float half_rate, std::size_t n,
                                                                       float sample_rate, std::size_t bins);

class Resonance final : public Processor {
 public:
  Resonance();
  ~Resonance() override;

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::uint32_t latency() const noexcept override { return static_cast<std::uint32_t>(n_); }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return tap_; }

  std::size_t frame_size() const noexcept { return n_; }
  float depth_db() const noexcept { return depth_; }
  float threshold_db() const noexcept { return threshold_; }
  int stereo_mode() const noexcept { return stereo_; }

 private:
  void release_plans() noexcept;
  void coefficients() noexcept;
  void rebuild_shape() noexcept;
  void update_cuts(const std::vector<float>& power, std::vector<float>& cut) noexcept;
  void analyse() noexcept;

  std::shared_ptr<tap::FxTap> tap_;
  float sr_ = 48000;
  std::size_t n_ = 1024, hop_ = 256, bins_ = 513;
  void* forward_ = nullptr;  // fftwf_plan
  void* inverse_ = nullptr;
  std::complex<float>* frame_ = nullptr;  // fftwf_alloc_complex

  std::vector<float> window_, in_l_, in_r_, out_l_, out_r_, ola_l_, ola_r_;
  std::vector<float> power_a_, power_b_, level_, peak_, smooth_, raw_, spread_, cut_a_, cut_b_, focus_;
  std::vector<double> prefix_;
  std::vector<std::uint16_t> notch_, smooth_width_;
  std::array<std::pair<std::uint16_t, std::uint16_t>, 128> bands_{};
  std::size_t pos_ = 0;
  float gain_smooth_ = 1, gain_coef_ = 0;
  float attack_coef_ = 0, release_coef_ = 0, spectrum_coef_ = 0;

  // Applied parameters.
  float sharpness_ = 0.6f, focus_low_ = 200, focus_high_ = 16000, depth_ = 6, threshold_ = 5;
  int stereo_ = 0;
  bool delta_ = false;
  float mix_ = 1, out_gain_ = 1, attack_ms_ = 5, release_ms_ = 120;
};

}  // namespace dsp::vocal_rhythm::resonance
