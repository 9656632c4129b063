#pragma once
// Musical lengths written as text: grids ("1/16", "1/8T", "1/4.", "0.5") and units
// ("beat", "bar", or a grid).

#include <string_view>

#include "engine/util/result.h"

namespace commands {

// A grid step in beats: a positive number is beats; "n/d" is 4·n/d beats, times 2/3 with a
// last "T"/"t" (triplet) or 1.5 with "D"/"d"/"." (dotted). Blanks around are ignored.
// Errors: "bad grid '<grid>' — use e.g. 1/16, 1/8T" and, for parts that are not numbers,
// "bad grid".
util::Result<double> grid_beats(std::string_view grid);

// A musical unit: one bar (its length in beats is the caller's, from its time signature)
// or a number of beats.
struct MusicalUnit {
  bool bar = false;
  double beats = 0.0;  // when not a bar
};

// "beat"/"beats" is one beat, "bar"/"bars"/"1/1" one bar (any case, blanks around ignored);
// anything else is a grid, with the grid's errors.
util::Result<MusicalUnit> unit_beats(std::string_view unit);

}  // namespace commands
