#pragma once
// Doder (registry type "vocoder"): the singer's voice shapes a carrier band by band. The
// carrier is an eight-voice synth (its notes follow the voice on the key, hold a chord, come
// from MIDI, or harmonise with chords of the key) or another track on the sidechain. 8 to 32
// log-spaced bands analyse the voice with envelopes and filter the carrier, which is levelled
// band by band, shaped, panned and summed through a short all-pass chain; noise takes over on
// consonants; a gate shuts the carrier when the voice is silent. No latency.
//
// Tap: rings 0 band levels, 1 band peaks (32 values a frame, about 50 frames a second); bins
// 0 band count, 1 detected pitch, 2 lowest sounding carrier pitch, 3 sounding pitch classes,
// 4 sibilance, 5 input peak, 6 output peak, 7 gate, 8 sidechain present.
// Threads as every Processor.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/frame.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tune/pitch_detector.h"
#include "engine/dsp/vocoder/notes.h"

namespace dsp::vocoder {

inline constexpr std::size_t k_max_bands = 32;
inline constexpr std::size_t k_voices = 8;

struct CarrierVoice {
  float target = 48, current = 48;
  float level = 0, gate = 0;
  std::uint32_t serial = 0;
  std::array<float, 5> phase{};
  std::array<float, 5> step{};
  std::uint8_t note = 255;
};

// The voice a new MIDI note takes when none is free: the one whose note-on came first.
std::size_t oldest_voice(const std::array<CarrierVoice, k_voices>& voices) noexcept;

class Vocoder final : public Processor {
 public:
  Vocoder();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void process_midi(std::uint32_t frames, const BlockCtx& ctx, std::span<const MidiEvent> live, bool bypassed,
                    std::vector<MidiEvent>& out) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return tap_; }

  // Recomputes the bank's layout from the settings, the rate and the current formant.
  void design_bands() noexcept;

  // For tests.
  std::size_t band_count() const noexcept { return n_; }
  float band_centre(std::size_t b) const noexcept { return centre_[b]; }
  float band_q() const noexcept { return q_; }
  float overlap_gain() const noexcept { return overlap_; }
  const ScaleMask& mask() const noexcept { return mask_; }
  const std::array<CarrierVoice, k_voices>& voices() const noexcept { return voices_; }
  float left_gain(std::size_t b) const noexcept { return gain_l_[b]; }
  float right_gain(std::size_t b) const noexcept { return gain_r_[b]; }
  float tilt_gain(std::size_t b) const noexcept { return tilt_[b]; }
  // Whether the block runs compiled for AVX2, eight bands and oscillators a vector, where the
  // processor has it (the default). Both ways give the same bits; off is for the test that
  // compares them.
  void set_wide(bool on) noexcept { wide_ = on; }

 private:
  struct Settings {
    bool sidechain = false;
    unsigned notes = 3, chord = 3, key = 0, wave = 3, bands = 20;
    int root = 48, octave = 0;
    float snap = 1, glide_ms = 25, detune = 0.3f, noise = 0.04f;
    float low_hz = 90, high_hz = 9000, formant = 0, sharpness = 0.5f, clarity = 0.6f, consonants = 0.6f;
    float attack_ms = 3, release_ms = 60, gate_db = -60, tilt_db = 0, width = 0.35f, mix = 1, out_gain = 1;
    bool freeze = false;
  };

  void apply_midi(const MidiEvent& e) noexcept;
  void set_voices() noexcept;
  void on_analysis() noexcept;
  void control_tick() noexcept;
  void clear_bank() noexcept;
  // A stretch of samples between two control ticks: the per-sample scalar work fills it, then
  // the bank and the all-pass chain run over it.
  static constexpr std::size_t k_stretch = 16;
  struct Stretch {
    std::array<float, k_stretch> voice, source, carrier, fade, wet, dry, gain;
    std::array<Frame, k_stretch> sum_l, sum_r;
  };
  void process_run(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept;
  [[gnu::target("avx2")]] void process_wide(std::span<float> left, std::span<float> right,
                                            const BlockCtx& ctx) noexcept;
  void synth(Stretch& st, std::size_t m) noexcept;
  template <class V>
  void synth_lanes(Stretch& st, std::size_t m) noexcept;
  [[gnu::target("avx2")]] void synth_wide(Stretch& st, std::size_t m) noexcept;
  void follow_voice(Stretch& st, std::size_t m, float k5, float k10, float threshold, float gate_rise,
                    float gate_fall) noexcept;
  void mix_carrier(Stretch& st, std::size_t m, float noise_scale, float k15) noexcept;
  void bank(Stretch& st, std::size_t m, float k40) noexcept;
  template <class V>
  void bank_lanes(Stretch& st, std::size_t m, float k40) noexcept;
  [[gnu::target("avx2")]] void bank_wide(Stretch& st, std::size_t m, float k40) noexcept;
  double ms_since(std::uint64_t from) const noexcept;

  std::shared_ptr<tap::FxTap> tap_;
  Settings s_;
  ScaleMask mask_{};
  float sr_ = 48000;
  tune::PitchDetector detector_;

  std::array<CarrierVoice, k_voices> voices_{};
  int cur_note_ = 48;
  float follow_offset_ = 0;
  bool note_active_ = false;
  int last_cand_ = 48;
  std::uint64_t cand_start_ = 0, note_start_ = 0;
  float detected_ = 0;
  std::uint32_t note_ons_ = 0;
  unsigned unison_ = 1;
  std::array<float, 5> cents_{};

  // The bank.
  std::size_t n_ = 0;
  unsigned designed_bands_ = 0;
  float designed_lo_ = 0, designed_hi_ = 0, designed_sharp_ = 0, designed_formant_ = 0;
  float q_ = 1, overlap_ = 1;
  std::array<float, k_max_bands> centre_{};
  std::array<float, k_max_bands> ab0_{}, aa1_{}, aa2_{}, sb0_{}, sa1_{}, sa2_{};
  // Transposed direct form II states per section (3) and band. Four bands (eight with AVX2) share a vector,
  // so the arrays hold whole vectors; the lanes past the band count stay at zero.
  alignas(16) std::array<std::array<float, k_max_bands>, 3> az1_{}, az2_{}, sz1_{}, sz2_{};
  alignas(16) std::array<float, k_max_bands> env_{}, carrier_level_{},
      band_gain_{}, tilt_{}, gain_l_{}, gain_r_{}, peak_{};
  float attack_coef_ = 0, release_coef_ = 0;
  std::array<Biquad, 5> allpass_l_{}, allpass_r_{};
  float formant_now_ = 0;
  bool redesign_pending_ = false;
  float fade_ = 1;

  // Signal path.
  unsigned sub_ = 0;
  std::uint64_t clock_ = 0;
  unsigned frame_count_ = 0, frame_every_ = 1;
  Biquad cons_hp_, cons_lp_;
  float high_env_ = 0, low_env_ = 0, sibilance_ = 0, voice_power_ = 0, gate_ = 0;
  float normaliser_ = 1, loudest_ = 0;
  std::uint32_t noise_ = 625341585u;
  float mix_smooth_ = 1, gain_smooth_ = 1;
  float dither_ = 1e-18f;
  bool wide_ = true;
};

}  // namespace dsp::vocoder
