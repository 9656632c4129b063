#pragma once
// Grid values such as "1/16", "1/8T" (triplet) or "1/4." (dotted), read as a length in beats
// (a beat is a quarter note). The one reader for every command that takes a grid.

#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace commands {

// Always greater than 0 on success. A plain positive number is a length in beats. A text
// without a fraction fails with bad_grid_hint of it, a fraction whose sides are not positive
// numbers with the short "bad grid".
util::Result<double> grid_beats(std::string_view text);

// "bad grid '<text>' — use e.g. 1/16, 1/8T", the text trimmed: the answer of commands that
// show the value and the examples for every grid that does not read.
std::string bad_grid_hint(std::string_view text);

}  // namespace commands
