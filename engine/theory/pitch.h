#pragma once
// Spelled pitches, keys and the twelve scales: the ground floor of the music theory that the
// chord device, the piano roll's chord names and the analysis library's note names share.
// Pure functions of their arguments; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace theory {

// Semitones of the natural letters C D E F G A B above C.
inline constexpr std::array<int, 7> k_natural = {0, 2, 4, 5, 7, 9, 11};

// `n` taken into 0 .. m-1 for any sign of n.
constexpr int wrap(int n, int m) { return ((n % m) + m) % m; }

struct PitchPrefix;

// A pitch class as written: C# and Db are different pitches of one pitch class.
struct Pitch {
  std::uint8_t letter = 0;  // 0..6 for C D E F G A B
  std::int8_t acc = 0;      // +1 per sharp, -1 per flat

  bool operator==(const Pitch&) const = default;

  // The pitch at the start of `text` and the bytes it took; none unless it starts with A-G.
  static std::optional<PitchPrefix> parse_prefix(std::string_view text);

  int pc() const { return wrap(k_natural[letter] + acc, 12); }
  // `steps` letters and `semis` semitones above, spelled on the new letter.
  Pitch up(int steps, int semis) const;
  // "C", "F#", "Bb", "Ebb": ASCII signs only.
  std::string name() const;
};

struct PitchPrefix {
  Pitch pitch;
  std::size_t bytes = 0;
};

struct Scale {
  std::string_view name;   // lower case, as texts and lists write it
  std::string_view title;  // capitalised, as a description names a mode
  std::array<std::uint8_t, 7> steps;
  std::uint8_t count;

  bool has(int interval) const;
  // Has a minor third and no major third: the minor family.
  bool minor_type() const { return has(3) && !has(4); }
};

extern const std::array<Scale, 12> SCALES;
extern const std::array<Pitch, 12> FLAT_NAMES;
extern const std::array<Pitch, 12> SHARP_NAMES;

// The 12-bit set of the pitch classes of scale `scale` on tonic pitch class `tonic`.
std::uint16_t scale_mask(std::size_t scale, int tonic);

// The index 0..11 of the scale a name means ("minor", "natural_minor", "pent"), or none.
std::optional<std::size_t> scale_index(std::string_view text);

struct Key {
  std::size_t scale = 0;  // index into SCALES, never above 11
  Pitch tonic;

  bool operator==(const Key&) const = default;

  // "A minor", "F# dorian", "Eb", "Cm".
  static util::Result<Key> parse(std::string_view text);
  const Scale& row() const { return SCALES[scale]; }
  std::uint16_t mask() const { return scale_mask(scale, tonic.pc()); }
  // "C major", "F# dorian".
  std::string name() const;
};

// MIDI note `note` written as `as` with its octave (60 as C is "C4", as B# "B#3").
std::string spelled_midi(int note, Pitch as);

}  // namespace theory
