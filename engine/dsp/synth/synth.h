#pragma once
// The Basic Synth: a plain sixteen-voice subtractive instrument (registry type "synth").
// One oscillator, one amplitude ADSR and one resonant low-pass per voice; no modulation,
// no effects, no tempo awareness. Usable as soon as constructed (48,000 Hz, default
// parameters).

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/dsp/biquad.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::synth {

class Synth final : public Processor {
 public:
  static constexpr std::size_t kVoices = 16;

  Synth();

  // Engine thread. Derives the rate-dependent settings again from the last parameters (or,
  // before any arrive, from the defaults, still at a quarter's gain).
  void prepare(float sample_rate, std::uint32_t max_block) override;
  // Engine or audio thread; allocates nothing. Absent names take their defaults; filters
  // of sounding voices are retuned in place, keeping their state.
  void set_params(const ParamMap& params) noexcept override;
  // Audio thread. Renders the block's notes into both channels (overwriting them) and
  // publishes the left channel, the active voice count (bin 0) and the largest envelope
  // level (bin 1) on the tap.
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  // Audio thread. Silences every voice at once.
  void reset() noexcept override;
  // Audio thread. None while no voice sounds (no note held, every release over); while one
  // does, it does not say.
  float longest_silent_gap() const noexcept override;
  // Engine thread.
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  enum class Stage : std::uint8_t { Idle, Attack, Decay, Sustain, Release };

  struct Voice {
    std::uint64_t stamp = 0;  // note-on counter value; the smallest is stolen first
    float velocity = 0.0f;    // 0..1
    float phase = 0.0f;       // 0..1
    float inc = 0.0f;         // phase increment per sample, before pitch bend
    float level = 0.0f;       // envelope
    Biquad filter;
    std::uint8_t note = 0;
    Stage stage = Stage::Idle;
  };

  void derive() noexcept;
  // The gain and idle filters of a synth whose parameters have not arrived yet.
  void settle_unset() noexcept;
  void note_on(std::uint8_t note, std::uint8_t velocity) noexcept;
  void apply(const MidiEvent& event) noexcept;
  // Adds every sounding voice into out[from, to).
  void render(float* out, std::size_t from, std::size_t to) noexcept;
  template <int Wave>
  void render_voice(Voice& v, float* out, std::size_t from, std::size_t to) const noexcept;

  tap::Traces traces_;
  std::array<Voice, kVoices> voices_{};
  std::uint64_t counter_ = 0;
  float sample_rate_ = 48000.0f;

  // Parameter values as last given, in table order, kept so a new rate can rederive.
  std::array<double, 8> params_{};
  bool params_given_ = false;

  // Derived settings.
  std::uint8_t wave_ = 0;
  float attack_step_ = 0.0f;
  float decay_coef_ = 0.0f;
  float sustain_ = 0.7f;
  float release_coef_ = 0.0f;
  float cutoff_ = 6000.0f;
  float q_ = 0.8f;
  float gain_ = 0.25f;
  float bend_ = 1.0f;
  // The current low-pass design, copied into voices.
  Biquad design_;
};

}  // namespace dsp::synth
