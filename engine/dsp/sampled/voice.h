#pragma once
// Vero's fixed pool of 64 sample voices. Profiles start voices; the device renders them into
// its block and releases, fades or stops them through the voice fields. A voice plays one or
// two velocity layers of one zone (crossfading near layer edges), picks round robins in turn,
// interpolates with Catmull-Rom, loops with a crossfade before the loop end, and has an attack
// ramp, an exponential release and a linear fade for stealing and switching.
//
// Audio thread only; nothing here allocates.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/dsp/sampled/load.h"

namespace dsp::sampled::voice {

inline constexpr std::size_t k_voices = 64;
inline constexpr std::size_t k_rr_counters = 4096;

struct Voice {
  std::array<float, 2> layer_gain{1, 0};
  double pos = 0;
  double step = 1;
  double target_step = 1;
  double glide = 1;
  std::uint64_t serial = 0;
  std::array<std::uint16_t, 2> layer{0, 0};
  std::array<std::uint16_t, 2> pick{0, 0};
  float gain = 1;
  float env = 1;
  float attack_step = 0;
  float release_coef = 1;
  float fade_level = 1;
  float fade_step = 0;
  std::uint32_t delay = 0;
  float level = 0;
  std::uint16_t art = 0;
  std::uint16_t zone = 0;
  std::uint8_t layer_count = 0;
  std::uint8_t note = 0;
  std::uint8_t owner = 255;  // the key that holds it; 255 none
  std::int8_t string = -1;
  load::Kind kind = load::Kind::sustain;
  bool active = false;
  bool old = false;  // belongs to the previous instrument, fading out
  bool held = false;
  bool released = false;
};

struct StartReq {
  std::size_t art = 0;
  std::size_t zone = 0;
  float velocity = 100;
  float gain = 1;
  float skip_ms = 0;
  float attack_ms = 0;
  std::uint32_t delay = 0;
  float cents = 0;
  std::uint8_t note = 60;
  std::uint8_t owner = 255;
  std::uint8_t string = 255;
};

class Voices {
 public:
  std::array<Voice, k_voices> voices{};
  std::array<std::uint16_t, k_rr_counters> rr{};
  std::uint64_t serial = 0;
  double bend = 1.0;
  float rate = 48000;

  std::optional<std::size_t> start(const load::Inst& inst, const StartReq& req) noexcept;
  // Adds voice i into the two spans with the instrument's output gains.
  void render(std::size_t i, const load::Inst& inst, std::array<float, 2> out_gain, std::span<float> left,
              std::span<float> right) noexcept;

  // Releases a sustaining voice over `release_ms` (60 dB); other kinds play out.
  void release(std::size_t i, float release_ms) noexcept;
  // Fades voice i out over `seconds` unless a faster fade already runs.
  void fade(std::size_t i, float seconds) noexcept;
  void clear_rr() noexcept { rr.fill(0); }
  // The index the stealing rule prefers among the active voices except `skip`.
  std::optional<std::size_t> steal_candidate(std::optional<std::size_t> skip,
                                             bool unfaded_only) const noexcept;
};

}  // namespace dsp::sampled::voice
