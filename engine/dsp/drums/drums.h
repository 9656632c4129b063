#pragma once
// The synthesized drum kit (registry type "drums"), an instrument: twelve pads on the
// General MIDI notes, each one voice of four sources (a sine with a downward pitch sweep,
// filtered noise, six detuned square waves through a high-pass, a short click) with their
// own decays, panned, summed and saturated. Four kits change the recipes. No samples.
//
// Tap: one raw ring of the mono output; levels 0..11 how brightly each pad sounds (0..1).
// Threads as every Processor; `pad_named` any thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::drums {

inline constexpr std::size_t kPads = 12;

struct Pad {
  std::string_view key;
  std::string_view label;
  std::uint8_t note;
  std::string_view level_key;
};

inline constexpr std::array<Pad, kPads> PADS = {{
    {"kick", "Kick", 36, "kick_db"},
    {"snare", "Snare", 38, "snare_db"},
    {"clap", "Clap", 39, "snare_db"},
    {"rim", "Rim", 37, "snare_db"},
    {"hat", "Closed Hat", 42, "hats_db"},
    {"open_hat", "Open Hat", 46, "hats_db"},
    {"tom_low", "Low Tom", 41, "toms_db"},
    {"tom_mid", "Mid Tom", 45, "toms_db"},
    {"tom_high", "High Tom", 48, "toms_db"},
    {"crash", "Crash", 49, "cymbals_db"},
    {"ride", "Ride", 51, "cymbals_db"},
    {"perc", "Perc", 56, "perc_db"},
}};

// The pad a note plays (35..59; some are silent), or none.
std::optional<std::size_t> pad_of_note(int note) noexcept;

// The pad a name or note number names ("Hi-Hat", "open hi hat", "+36", "cowbell" ...), or none.
std::optional<std::size_t> pad_named(std::string_view text);

struct Recipe {
  float start_hz = 100, end_hz = 100, sweep_s = 0.03f;
  float tone_level = 0, tone_decay_s = 0.1f;
  float noise_level = 0, noise_decay_s = 0.1f, noise_hz = 1000, noise_q = 0.7f;
  float metal_level = 0, metal_decay_s = 0.05f, metal_hz = 40;
  float click_level = 0;
  float pan = 0;
  float level = 1;
  std::uint8_t noise_mode = 0;  // 0 low-pass, 1 band-pass, 2 high-pass
  bool clap = false;
};

// The twelve recipes of kit 0 Studio, 1 Deep, 2 Electro or 3 Dusty.
std::array<Recipe, kPads> kit_recipes(int kit) noexcept;

struct Voice {
  std::uint32_t n = 0;
  float velocity = 0;
  float phase = 0;
  std::array<float, 6> square{};
  std::array<float, 2> noise_state{};
  std::array<float, 2> metal_state{};
  std::uint32_t random = 0x12345678u;
  float tone_env = 0, noise_env = 0, metal_env = 0;
  float last = 0;
  float tail_start = 0;
  std::uint32_t tail = 0;
  float choke = 1;
  bool active = false;
};

class Drums final : public Processor {
 public:
  Drums();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }
  // None while no pad sounds (every hit and its tail over); while one does, it does not say.
  float longest_silent_gap() const noexcept override;

 private:
  void trigger(std::size_t pad, std::uint8_t velocity) noexcept;
  void render(float* left, float* right, std::size_t frames) noexcept;

  tap::Traces traces_;
  std::array<Recipe, kPads> recipes_{};
  std::array<Voice, kPads> voices_{};
  std::array<float, kPads> pad_gain_{};
  float rate_ = 48000.0f;
  float tune_ = 1.0f;
  float decay_ = 1.0f;
  float tone_ = 0.0f;
  float drive_ = 0.15f;
  float output_ = 0.5011872f;
};

}  // namespace dsp::drums
