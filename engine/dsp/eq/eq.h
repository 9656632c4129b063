#pragma once
// The equaliser's realtime processor (registry type "eq"): 24 bands in series, each up to
// eight state-variable sections, with per-band dynamics, placement on left, right, mid or
// side, solo listening, a global gain scale, an output trim and automatic loudness
// compensation. 64-bit inside, no latency. Settings glide: frequency, gain and Q over 12 ms,
// scale 20 ms, output 10 ms; a change of type, slope or placement fades the band out and in
// again over 6 ms each way.
//
// Tap: raw rings 0 mono input, 1 mono output; levels 0..23 each band's dynamic offset (dB),
// 24 the automatic gain (dB). Threads as every Processor: prepare and set_params on the
// engine side, process and reset on the audio thread.

#include <array>
#include <cmath>
#include <complex>
#include <memory>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::eq {

// One section in state-variable (trapezoidal integrator) form.
struct Sec {
  double g = 0;   // tan(pi f / fs)
  double k = 2;   // damping 1/Q; for a first-order section g / (1 + g)
  double m0 = 1;  // output mix of input, band-pass and low-pass
  double m1 = 0;
  double m2 = 0;
  double a1 = 0;
  double a2 = 0;
  double a3 = 0;
  bool first_order = false;

  // The complex response at `freq` Hz.
  std::complex<double> response(double rate, double freq) const noexcept;
};

inline constexpr int k_max_sections = 8;

// The sections of one band, designed for `gain_db` (the cuts ignore it). Returns how many
// were filled: none when 0.49 of the rate is below 5 Hz (or the rate is not a number).
int design(const BandCfg& band, std::array<Sec, k_max_sections>& secs, double rate, double gain_db) noexcept;

// The band's power response in dB at t = tan(pi f / fs).
struct BandCurve {
  std::array<Sec, k_max_sections> secs{};
  int count = 0;
  double db_t(double t) const noexcept;
};

// The mean power change in dB of the bands that are on, 40 Hz to 12 kHz.
double curve_loudness_db(std::span<const BandCfg> bands, double rate, double scale) noexcept;

// The runtime state of one band inside the processor.
struct Band {
  std::array<double, k_max_sections * 2> s1{};  // first channel (left or mid)
  std::array<double, k_max_sections * 2> s2{};  // second channel (right or side)
  std::array<double, 4> det{};                  // detector, two per channel
  double mix = 0;                               // 0..1, how much of the filtered signal is used
  int count = 0;
  std::array<Sec, k_max_sections> secs{};
  double d_freq = 0, d_gain = 0, d_q = 0;  // what the sections were designed for
  double env = 0, offset = 0, activity = 0;
  Sec det_sec{};
  // Target (on means on and not bypassed) and the current settings the band processes with.
  BandCfg target{1000, 0, 1, 12, -30, 0, {}, {}, false, false};
  BandCfg cur{1000, 0, 1, 12, -30, 0, {}, {}, false, false};

  // Cuts, notch and band-pass take no gain and are never dynamic.
  static bool cuts_gain(int type) noexcept { return type >= 3 && type <= 6; }
  bool dynamic() const noexcept { return !cuts_gain(cur.type.index) && std::abs(cur.dyn_range) > 0.05; }
  double effective_gain(double scale) const noexcept {
    return cuts_gain(cur.type.index) ? 0.0 : scale * cur.gain + offset;
  }
  // Designs the sections for the current settings with the effective gain, and the detector
  // section of a dynamic band, at `rate` with the gain scale `scale`.
  void redesign(double rate, double scale) noexcept;
  // Filter and detector states, envelope, dynamic offset and activity to 0.
  void clear() noexcept;
};

class Eq final : public Processor {
 public:
  Eq();
  ~Eq() override;

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // Nothing it leaves comes after a silence longer than a few milliseconds.
  float longest_silent_gap() const noexcept override { return 0.0f; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return tap_; }

 private:
  void process_chunk(double* l, double* r, std::size_t m) noexcept;

  std::unique_ptr<Band[]> bands_;
  std::shared_ptr<tap::FxTap> tap_;
  double rate_ = 48000;
  double output_db_ = 0;
  double auto_db_ = 0;
  double scale_target_ = 1;
  double scale_ = 1;
  double out_gain_ = 1;
  // The glide factors of the last chunk length and rate (worked out again when either changes).
  double glide_len_ = 0, glide_rate_ = 0, glide_a_s_ = 1, glide_a_act_ = 0;
  int solo_target_ = 0;
  int solo_ = 0;
  double solo_mix_ = 0;
  Sec solo_sec_{};
  std::array<double, 4> solo_state_{};
  bool auto_gain_ = false;
  bool initialised_ = false;
};

}  // namespace dsp::eq
