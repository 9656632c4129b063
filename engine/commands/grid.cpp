/*
 * Reads a unit text by matching bar and beat words on a trimmed, lowercased copy and passing the
 * rest to grid_beats.
 */
#include "engine/commands/grid.h"

#include <string>

#include "engine/util/ascii.h"

namespace commands {

namespace {}  // namespace

util::Result<MusicalUnit> unit_beats(std::string_view unit) {
  std::string low(util::trim_ascii(unit));
  for (char& c : low) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (low == "beat" || low == "beats") return MusicalUnit{false, 1.0};
  // "1/1" must be caught before the grid, so that it follows the time signature.
  if (low == "bar" || low == "bars" || low == "1/1") return MusicalUnit{true, 0.0};
  auto beats = grid_beats(low);
  if (!beats) return util::fail(beats.error());
  return MusicalUnit{false, *beats};
}

}  // namespace commands
