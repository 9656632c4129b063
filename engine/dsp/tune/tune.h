#pragma once
// Vocal Tune (registry type "tune"): realtime pitch correction of one monophonic voice.
// The pitch detector finds the sung period, pitch marks found by cross-correlation follow the
// voice period by period, a target note comes from the key and scale mask (or from held MIDI
// notes), and the voice is rendered again by pitch-synchronous overlap-add of two-period
// grains (each grain read faster or slower for the formant shift). In mix mode the input is
// read through a look-ahead delay so that corrections start at the true note onset; that
// delay is the device's latency.
//
// Tap: traces 0 sung note, 1 output note, 2 target note (latest of each interval), 3 input
// peak; bins 0 sung note, 1 target note, 2 cents off, 3 active, 4 output peak, 5 latency,
// 6 correction in cents, 7 output note, 8 held MIDI pitch classes (bit per class),
// 9 detector clarity. Threads as every Processor.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tune/keys.h"
#include "engine/dsp/tune/pitch_detector.h"

namespace dsp::tune {

class Tune final : public Processor {
 public:
  // Default parameters, prepared at 48 kHz. Allocates.
  Tune();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::uint32_t latency() const noexcept override { return latency_; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

  // Applied state, for tests and the devices built on the Tune.
  const NoteMask& mask() const noexcept { return mask_; }
  const PitchDetector& detector() const noexcept { return detector_; }
  bool running() const noexcept { return running_; }
  std::size_t ring_length() const noexcept { return ring_l_.size(); }
  // Row r of the 257 × 8 interpolation table.
  std::span<const float, 8> interp_row(std::size_t r) const noexcept {
    return std::span<const float, 8>(interp_.data() + r * 8, 8);
  }

 private:
  struct Grain {
    double center = 0;
    double offset = 0;
    float left = 0, right = 0;
    float ratio = 1;
    float gain = 1;
    bool active = false;
  };
  struct Match {
    float lag;
    float corr;
  };
  struct Mark {
    double pos;
    float period;
  };

  void apply_midi(std::span<const MidiEvent> events) noexcept;
  bool match(double pos, int direction, float period, Match& out) const noexcept;
  void acquire(float period) noexcept;
  void track() noexcept;
  Mark lookup(double q) const noexcept;
  void push_mark(double pos, float period) noexcept;
  void schedule() noexcept;
  void emit() noexcept;
  // One planned grain's correction: the total shift in semitones, and ρ and φ.
  void correct(float period, float& shift, float& rho, float& phi) noexcept;
  void render(float& out_l, float& out_r) noexcept;
  float mono_at(std::int64_t index) const noexcept {
    return ring_m_[static_cast<std::uint64_t>(index) & mask_n_];
  }
  void cut_rendering() noexcept;

  tap::Traces traces_;
  std::vector<float> interp_;
  std::vector<float> ring_l_, ring_r_, ring_m_;
  std::uint64_t mask_n_ = 0;
  std::uint64_t t_ = 0;
  float sr_ = 48000;
  PitchDetector detector_;

  // Applied parameters.
  NoteMask mask_{};
  float speed_ms_ = 20, humanize_ = 0.3f, vibrato_keep_ = 1, amount_ = 1;
  float vib_depth_ = 0, vib_rate_hz_ = 5.5f, vib_delay_ms_ = 350;
  float tolerance_st_ = 0, transpose_st_ = 0, grid_offset_st_ = 0, formant_ratio_ = 1;
  float mix_ = 1, out_gain_ = 1, range_low_ = 24, range_high_ = 108;
  bool formant_follow_ = false, midi_target_ = false;
  std::uint32_t latency_ = 0;

  // Pitch marks.
  std::array<Mark, 64> marks_{};
  std::uint64_t mark_count_ = 0;
  double last_mark_ = 0;
  float mark_period_ = 0, mark_drift_ = 0, expected_period_ = 100;
  std::uint64_t next_search_at_ = 0;
  bool marks_active_ = false;
  std::uint8_t miss_count_ = 0, reacquire_count_ = 0;

  // Grains and their scheduler.
  std::array<Grain, 4> grains_{};
  bool running_ = false, pending_ = false;
  std::size_t last_slot_ = 0;
  double last_center_ = 0, last_offset_ = 0;
  float analysis_period_ = 100, synthesis_period_ = 100;
  double pending_center_ = 0;
  float pending_width_ = 0, pending_ratio_ = 1, pending_gain_ = 1;
  bool pending_aligned_ = false, pending_plain_ = false;

  // Crossfade between dry and wet: 0 dry, 1 wet, 2 dry into wet, 3 wet into dry.
  int fade_state_ = 0;
  double fade_start_ = 0, fade_length_ = 1;

  // Note state.
  bool has_target_ = false;
  int target_ = 0;
  float note_time_ = 0, pitch_smooth_ = 0, dev_centre_ = 0, dev_vib_ = 0;
  bool in_tolerance_ = false;
  float shift_smooth_ = 0, vib_phase_ = 0;
  std::array<float, 3> median_{};
  float sung_note_ = 0, target_note_ = 0, total_shift_ = 0;

  // Held MIDI notes.
  std::array<bool, 128> held_{};
  std::array<std::uint8_t, 12> held_pc_{};
  std::uint16_t held_count_ = 0;

  float mix_smooth_ = 1, gain_smooth_ = 1;
  float out_peak_ = 0;
};

}  // namespace dsp::tune
