#pragma once
// Chord symbols: the chord tones above a spelled root, the reader of symbols such as Cmaj7,
// F#m7b5 or Bb13#11 and the writer of their canonical suffixes, and the fixed-size form the
// audio thread plays. Pure functions; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/theory/pitch.h"
#include "engine/util/result.h"

namespace theory {

// One chord tone: a degree above the root (1 2 3 4 5 6 7 9 11 13) and its alteration from the
// major-scale interval (-2..+1), so a minor seventh is (7, -1).
struct Tone {
  std::uint8_t degree = 1;
  std::int8_t alt = 0;

  bool operator==(const Tone&) const = default;
  // Semitones above the root.
  int semis() const;
  // The order tone lists are kept in: by degree, then by alteration.
  int order() const { return degree * 10 + alt; }
};

using Tones = std::vector<Tone>;

// The flat form of a chord that the audio thread reads without allocating.
struct RtChord {
  std::uint8_t slash = 0;  // a bass whose pitch class differs from the root's
  std::uint8_t root = 0;   // pitch class
  std::uint8_t bass = 0;   // pitch class; the root's without a bass
  std::uint8_t n = 0;      // tones that count, at most 8
  std::array<std::uint8_t, 8> semis{};
  std::array<std::uint8_t, 8> degree{};
  std::array<std::int8_t, 8> alt{};
};

struct ChordSym {
  std::string suffix;  // as written (6/9 as 69), or canonical for chords built from tones
  Tones tones;         // in tone order, the root (1, 0) included
  Pitch root;
  std::optional<Pitch> bass;

  bool operator==(const ChordSym&) const = default;

  static util::Result<ChordSym> parse(std::string_view text);
  // Root, suffix as stored and "/bass": "C", "Am7/G".
  std::string name() const;
  // The same root and bass with `tones` (sorted, without repeats) and their canonical suffix.
  ChordSym with_tones(Tones tones) const;
  // Pitch classes, the bass's first, each once.
  std::vector<std::uint8_t> pcs() const;
  std::vector<std::string> note_names() const;
  bool has(Tone tone) const;
  bool is_diminished() const { return has({3, -1}) && has({5, -1}); }
  // Exactly two tones, one of them the perfect fifth.
  bool is_power() const;
  // The spelled pitch of a tone above this root.
  Pitch spell(Tone tone) const;
  RtChord rt() const;
};

// The tones a suffix ("m7b5", "maj9#11", "sus4") names, or the reader's error.
util::Result<Tones> parse_suffix(std::string_view suffix);
// The suffix the program writes for a tone list: "mMaj7", "9add11", "°7".
std::string canonical_suffix(const Tones& tones);
// Whether some tone of the list has `degree`, whatever its alteration.
bool has_degree(const Tones& tones, int degree);
// Sorts in tone order and drops exact repeats.
void normalise(Tones& tones);

}  // namespace theory
