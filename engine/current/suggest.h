#pragma once
// Next-chord suggestions: the set's main and colour chords ranked as successors of a chord in
// a key, from root motion, harmonic function and the statistics of the library's progressions
// of the set's genre, each with a score and a reason. Pure; runs on a command thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/theory/chord.h"
#include "engine/theory/pitch.h"
#include "engine/util/result.h"

namespace current::library {
struct SetDef;
}

namespace current::suggest {

struct Suggestion {
  theory::ChordSym chord;
  std::string reason;
  unsigned index = 0;  // 0..6 main chords, 7..11 colour chords
  double score = 0.0;  // the best has 1
};

// Best first, at most max(count, 1).
std::vector<Suggestion> suggest(const library::SetDef& set, const theory::Key& key,
                                const theory::ChordSym& previous, std::size_t count);

// A chord symbol ("Am7") or else a Roman numeral in the key ("vi7"); the symbol reader's error.
util::Result<theory::ChordSym> chord_arg(std::string_view text, const theory::Key& key);

// 0 tonic, 1 predominant, 2 dominant, 3 other.
int function_group(const theory::ChordSym& chord, const theory::Key& key);

}  // namespace current::suggest
