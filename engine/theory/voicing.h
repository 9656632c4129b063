#pragma once
// Voicing: a chord becomes concrete MIDI notes (which tones sound, in which octave and order,
// with or without a separate bass) within a register and range, optionally led from the notes
// of the chord before. The chord device calls `voice` on the audio thread: it allocates
// nothing, locks nothing and cannot fail.

#include <array>
#include <cstdint>

#include "engine/theory/chord.h"

namespace voicing {

enum class Style : std::uint8_t { Close, Open, Spread, Drop2, Drop3, Shell, Quartal };

struct VoiceCfg {
  std::uint8_t rootless = 0;  // the body may leave the root out
  std::uint8_t lead = 0;      // voice leading from the previous body
  Style style = Style::Close;
  std::uint8_t voices = 4;  // body voices wanted, 2..6
  std::uint8_t range_lo = 48;
  std::uint8_t range_hi = 84;
  std::uint8_t register_ = 64;  // the MIDI note the body centres on
  std::uint8_t bass = 0;        // 0 none, 1 or 2 octaves below the body
  std::uint8_t top = 0;         // wanted highest voice: 0 any, 1 root, 3 third, 5 fifth, 7 seventh, 9 tension
};

// Up to 12 MIDI notes, ascending and without repeats.
struct Notes {
  std::array<std::uint8_t, 12> note{};
  std::uint8_t count = 0;

  // Inserts in order; a repeat, or a note past the twelfth, is dropped.
  void add(std::uint8_t n) noexcept;
  bool operator==(const Notes& other) const noexcept;
};

struct Voiced {
  Notes body;
  std::uint8_t bass = 0;  // a MIDI note; 0 means none

  // The bass (if any) and the body, each note once, ascending: what is played.
  Notes all() const noexcept;
};

bool has_tone(const theory::RtChord& chord, int degree, int alt) noexcept;

// `chord` in the voicing `cfg`, led from `prev` (count 0: none). An empty body when the chord
// has no tones or no candidate survives.
Voiced voice(const theory::RtChord& chord, const VoiceCfg& cfg, const Notes& prev) noexcept;

}  // namespace voicing
