#pragma once
// What a chord does in a key (in key, borrowed, a secondary dominant, a passing diminished,
// chromatic colour) and the complexity levels that play a chord simpler or richer than
// written. Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/theory/chord.h"
#include "engine/theory/pitch.h"

namespace theory {

struct Func {
  enum class Kind : std::uint8_t { Diatonic, Borrowed, Secondary, Passing, Chromatic };
  Kind kind = Kind::Diatonic;
  // Borrowed: the mode's capitalised name; Secondary: "V7/ii" and the like; Passing: "vii°7/ii".
  std::string label;

  bool operator==(const Func&) const = default;
  // "in key", "borrowed from Dorian", "secondary dominant V7/ii".
  std::string describe() const;
  // "diatonic", "borrowed", "secondary", "passing" or "chromatic".
  std::string_view kind_name() const;
};

Func classify(const ChordSym& chord, const Key& key);

// 0 triads, 1 sevenths, 2 as written, 3 and 4 richer by one and two tensions.
ChordSym complexity(const ChordSym& chord, const Key& key, std::uint8_t level);
// `chord` with up to `steps` (1 or 2) tones added that the key or the chord's own mode holds.
ChordSym enrich(const ChordSym& chord, const Key& key, int steps);

}  // namespace theory
