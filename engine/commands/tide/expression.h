#pragma once
// Reading per-note expression curves from JSON: a list of [beats from the note's start,
// value] points, beats raised to 0, values clamped to the curve's range, sorted by beats
// (stable). Pure; any thread.

#include <string_view>
#include <vector>

#include "engine/model/note.h"
#include "engine/util/cmd_result.h"

namespace commands::tide {

util::Result<model::ExprPoint> point(const Json& item, std::string_view key, double min, double max);
util::Result<std::vector<model::ExprPoint>> curve(const Json& value, std::string_view key, double min,
                                                  double max);

}  // namespace commands::tide
