#pragma once
// The chord sets and progressions the program carries: plain texts parsed once on first use,
// with the rhythms their chords are struck in and the producer voicings of the sets. The
// lists never change after parsing; any thread may read them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/theory/chord.h"
#include "engine/theory/function.h"
#include "engine/theory/pitch.h"
#include "engine/theory/voicing.h"
#include "engine/util/result.h"

namespace current::library {

struct RhythmHit {
  float at;   // beats into a bar of four
  float len;  // beats
  float vel;  // velocity factor
};

struct Rhythm {
  std::string_view id;
  std::string_view label;
  std::string_view about;
  std::vector<RhythmHit> hits;
  bool held;
};

struct Producer {
  std::string_view name;
  std::string_view about;
  std::uint8_t voices;
  std::uint8_t register_;
  std::uint8_t range_lo;
  std::uint8_t range_hi;
  std::uint8_t bass;
  voicing::Style style;
  std::uint8_t rootless;
};

extern const std::array<Rhythm, 20> RHYTHMS;
extern const std::array<Producer, 16> PRODUCERS;

struct SetChords {
  std::vector<theory::ChordSym> main;    // 7
  std::vector<theory::ChordSym> rich;    // 7
  std::vector<theory::ChordSym> colour;  // 5
  theory::Key key;
};

struct SetDef {
  std::string name;
  std::string genre;  // lower case
  std::vector<std::string> moods;
  std::string about;
  std::vector<std::string> main;  // numerals as written, "!" kept
  std::vector<std::string> colour;
  std::vector<std::string> rich;  // empty, or 7
  std::vector<bool> marks;        // per main chord: flagged chromatic with "!"
  const Producer* voicing = nullptr;
  theory::Key key;

  // The chords read in `key`, or in the set's own key.
  SetChords chords(const std::optional<theory::Key>& key = std::nullopt) const;
  bool matches(const std::optional<std::string>& genre, const std::optional<std::string>& mood,
               const std::optional<std::string>& query) const;
};

struct ProgDef {
  std::string name;
  std::string genre;  // lower case
  std::vector<std::string> moods;
  std::vector<std::pair<std::string, double>> chords;  // numeral, length in beats
  std::string about;
  const Rhythm* rhythm = nullptr;
  theory::Key key;

  bool matches(const std::optional<std::string>& genre, const std::optional<std::string>& mood,
               const std::optional<std::string>& query) const;
  // "ii9 V13 Imaj9 Imaj9": the numerals without lengths.
  std::string numerals() const;
};

// The carried lists, parsed on the first call.
const std::vector<SetDef>& sets();
const std::vector<ProgDef>& progressions();

util::Result<std::vector<SetDef>> parse_sets(std::string_view text);
util::Result<std::vector<ProgDef>> parse_progressions(std::string_view text);

// For genre and search comparisons: "R&B", "RnB" and "r b" all become "r&b"; "Lo-Fi" "lo fi".
std::string norm(std::string_view text);
// "Deep House" gives "deep-house"; letters outside ASCII are kept.
std::string slug(std::string_view text);
std::vector<std::string> genres();
const Rhythm* rhythm(std::string_view text);
// "piano" for a name that is not one of them.
const Producer& producer(std::string_view text);
const SetDef* find_set(std::string_view text);
const ProgDef* find_progression(std::string_view text);
// The trimmed fields of a line split at every `separator`.
std::vector<std::string> split_fields(std::string_view line, char separator);

// A chord's numeral and what it does in the key.
std::pair<std::string, theory::Func> func_json(const theory::ChordSym& chord, const theory::Key& key);

}  // namespace current::library

namespace current {

// A progression's chords read in `key`; a numeral that does not read gives C major.
std::vector<std::pair<theory::ChordSym, double>> collect_from_chords(
    const std::vector<std::pair<std::string, double>>& chords, const theory::Key& key);

}  // namespace current
