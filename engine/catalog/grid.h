#pragma once
// Grid values such as "1/16", "1/8T" (triplet) or "1/4." (dotted), read as a length in beats
// (a beat is a quarter note). The one reader for every command that takes a grid.

#include <string_view>

#include "engine/util/result.h"

namespace commands {

// Always greater than 0 on success. A plain positive number is a length in beats.
util::Result<double> grid_beats(std::string_view text);

}  // namespace commands
