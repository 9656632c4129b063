/*
 * Turns JSON note data into typed curves, each layer calling the one below: a note object, one
 * curve's list, one point. A wrong shape or type is refused with a message, while a number out of
 * range is pulled into it. The first error ends the read and travels up with its text unchanged,
 * so a partly read note never comes back.
 */
#include "engine/dsp/note_expression.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

namespace dsp {

util::Result<model::ExprPoint> expression_point(const nlohmann::json& item, std::string_view key, double min,
                                                double max) {
  if (!item.is_array() || item.size() != 2)
    return util::fail("each point of '" + std::string(key) + "' is [beats from the note's start, value]");
  if (!item[0].is_number() || !item[1].is_number()) return util::fail("points are numbers");
  // With bend's limits, the point [-0.5, 120] becomes beat 0 and value 96.
  return model::ExprPoint{std::max(item[0].get<double>(), 0.0), std::clamp(item[1].get<double>(), min, max)};
}

util::Result<std::vector<model::ExprPoint>> expression_curve(const nlohmann::json& value,
                                                             std::string_view key, double min, double max) {
  if (!value.is_array())
    return util::fail("'" + std::string(key) + "' must be a list of [beats, value] points");
  std::vector<model::ExprPoint> out;
  for (const nlohmann::json& item : value) {
    auto p = expression_point(item, key, min, max);
    if (!p.ok()) return util::fail(p.error());
    out.push_back(p.value());
  }
  // Sorting follows the clamp: beats of -2 and -1 have both become 0 by now and stay in the order
  // given.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

util::Result<std::optional<model::NoteExpr>> expression_kinds(const nlohmann::json& object) {
  using Out = std::optional<model::NoteExpr>;
  if (!object.is_object()) return Out{};
  model::NoteExpr expr;
  struct Kind {
    const char* key;
    double min, max;
    std::vector<model::ExprPoint>* field;
  };
  // Each row points into expr, so the curves land there directly and expr may be moved out only
  // after the loop.
  const Kind kinds[] = {
      {"bend", -96, 96, &expr.bend}, {"pressure", 0, 1, &expr.pressure}, {"slide", 0, 1, &expr.slide}};
  for (const Kind& k : kinds) {
    const auto it = object.find(k.key);
    if (it == object.end()) continue;
    auto curve = expression_curve(*it, k.key, k.min, k.max);
    if (!curve.ok()) return util::fail(curve.error());
    *k.field = std::move(curve.value());
  }
  if (expr.bend.empty() && expr.pressure.empty() && expr.slide.empty()) return Out{};
  return Out{std::move(expr)};
}

}  // namespace dsp
