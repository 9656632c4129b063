#pragma once
// Reading per-note expression curves from JSON, for the note expression command and the
// note lists of the clip commands: "bend" (semitones, -96..96), "pressure" and "slide"
// (0..1), each a list of [beats from the note's start, value] points joined by straight
// lines. Beats below 0 read as 0, values are clamped to the curve's range, and the points
// are sorted by beats (equal beats keep their order). Pure; any thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/model/note.h"
#include "engine/util/result.h"

namespace dsp {

util::Result<model::ExprPoint> expression_point(const nlohmann::json& item, std::string_view key, double min,
                                                double max);
util::Result<std::vector<model::ExprPoint>> expression_curve(const nlohmann::json& value,
                                                             std::string_view key, double min, double max);
// The three curves of a note object (a missing key: no curve); none when all three are
// empty or the value is not an object; the first error otherwise.
util::Result<std::optional<model::NoteExpr>> expression_kinds(const nlohmann::json& object);

}  // namespace dsp
