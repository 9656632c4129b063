#pragma once
// Musical units written as text: "beat", "bar", or a grid ("1/16", "1/8T", "1/4.", "0.5",
// read by grid_beats).

#include <string_view>

#include "engine/catalog/grid.h"
#include "engine/util/result.h"

namespace commands {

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
