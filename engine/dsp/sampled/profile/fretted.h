#pragma once
// The fretted playing profile: each note is placed on a string and fret (cheapest hand move,
// open strings, strings still held), one sounding note per string; overlapping notes on a
// string become recorded or synthetic hammer-ons, pull-offs and slides, a stack of held notes
// per string lets a released trill fall back, and hand shifts and slides fire noises.
// Audio thread; fixed-size state.

#include <array>
#include <cstdint>

#include "engine/dsp/sampled/profile/profile.h"

namespace dsp::sampled::profile::fretted {

struct StringState {
  std::uint64_t serial = 0;
  std::array<std::array<std::uint8_t, 2>, 4> held{};  // earlier notes still held, oldest first
  std::int16_t voice = -1;
  std::uint16_t art = 0;
  std::uint8_t note = 255;
  std::uint8_t velocity = 0;
  std::uint8_t count = 0;
  bool down = false;
};

class Fretted final : public Profile {
 public:
  Fretted() { reset(); }
  void reset() noexcept override;
  void note_on(Cx& cx, int channel, int note, int velocity) noexcept override;
  void note_off(Cx& cx, int channel, int note) noexcept override;

  const StringState& string(std::size_t s) const noexcept { return strings_[s]; }

 private:
  bool ringing(const Cx& cx, std::size_t s) const noexcept;
  void legato(Cx& cx, std::size_t s, int note, int velocity) noexcept;
  void pluck(Cx& cx, std::size_t s, int note, int velocity) noexcept;
  void no_string(Cx& cx, int note, int velocity) noexcept;

  std::array<StringState, 8> strings_{};
  std::uint64_t last_time_ = 0;
  float hand_ = 3.0f;
};

}  // namespace dsp::sampled::profile::fretted
