/*
 * Answers questions about automation as JSON and leaves the project as it was. automation_get
 * holds the state lock for its whole run and takes one of two routes: a parameter that resolves
 * gets one detailed lane_report with the write mode and, if asked, the value at a time; anything
 * else gets lane reports grouped by target. lane_report builds its point list from point_row,
 * which takes its place in bars from bar_text. The reports copy the text they carry, so they stay
 * valid once the lock is gone.
 */
#include "engine/commands/automation_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/automation/lanes.h"
#include "engine/automation/points.h"
#include "engine/automation/time_language.h"
#include "engine/commands/edit_support.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"

namespace commands::automation_cmd {

namespace {

// The note in lane_report spells this number out as text, so change both together.
constexpr std::size_t k_max_rows = 400;

}  // namespace

std::string bar_text(const model::Project& project, double seconds) {
  const automation::BarBeat bb = automation::bar_beat(project, seconds);
  const auto bar = static_cast<long long>(bb.bar);
  // The margin matches the two decimals printed below: beat 1.004 would read "1.00", so it counts
  // as the bar line and gives just "bar 17", while 1.01 gives "bar 17 beat 1.01".
  if (std::abs(bb.beat - 1) < 0.005) return fmt::format("bar {}", bar);
  return fmt::format("bar {} beat {:.2f}", bar, bb.beat);
}

Json point_row(const model::Project& project, const automation::ParamDesc& desc,
               const automation::Point& point) {
  Json row = Json::object();
  row["time"] = util::rounded(point.t, 3);
  row["at"] = bar_text(project, point.t);
  row["value"] = util::rounded(point.v, 3);
  row["text"] = desc.format(point.v);
  // curve and bend appear only when they depart from the plain case, so a reader must take a
  // missing curve as not hold and a missing bend as 0.
  if (point.curve == automation::Curve::hold) row["curve"] = "hold";
  if (point.bend != 0) row["bend"] = util::rounded(point.bend, 3);
  return row;
}

Json target_row(const automation::ParamDesc& desc) {
  return Json{{"lane", desc.key},
              {"parameter", desc.name},
              {"device", desc.device},
              {"unit", desc.unit},
              {"min", util::finite_or_null(desc.min)},
              {"max", util::finite_or_null(desc.max)},
              {"value", util::rounded(desc.value, 3)},
              {"text", desc.format(desc.value)}};
}

Json lane_report(const model::Project& project, std::string_view target, std::string_view target_name,
                 const automation::Lane& lane, const std::optional<automation::ParamDesc>& given,
                 const std::optional<Range>& window, bool list_points) {
  // A caller that has already resolved the parameter passes its description in; otherwise it is
  // looked up by lane key. The lookup can come back empty, and the report then still gives counts,
  // times and the value range, but no names, unit or points.
  const std::optional<automation::ParamDesc> desc =
      given ? given : automation::describe(project, target, lane.param);
  Json r = Json::object();
  r["target"] = std::string(target);
  r["target_name"] = std::string(target_name);
  r["lane"] = lane.param;
  r["read"] = lane.read;
  r["shown"] = lane.shown;
  r["points_total"] = lane.points.size();
  if (desc) {
    r["parameter"] = desc->name;
    r["device"] = desc->device;
    r["unit"] = desc->unit;
    r["min"] = util::finite_or_null(desc->min);
    r["max"] = util::finite_or_null(desc->max);
    r["control_value"] = util::rounded(desc->value, 3);
  }
  const auto& pts = lane.points;
  if (!pts.empty()) {
    r["from_time"] = util::rounded(pts.front().t, 3);
    r["to_time"] = util::rounded(pts.back().t, 3);
    const auto [lo, hi] =
        std::minmax_element(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.v < b.v; });
    r["lowest"] = util::rounded(lo->v, 3);
    r["highest"] = util::rounded(hi->v, 3);
  }
  if (desc && list_points) {
    Json rows = Json::array();
    std::size_t inside = 0;
    for (const auto& p : pts) {
      // The microsecond of slack keeps points that sit on the edge of the range after rounding in
      // the arithmetic: with a range ending at 20, a point at 20.0000005 is listed and one at
      // 20.00001 is not.
      if (window && (p.t < window->start - 0.000001 || p.t > window->end + 0.000001)) continue;
      // Counting goes on past the limit so that the note can tell exactly 400 from more: 450
      // matching points give 400 rows and the note.
      if (++inside <= k_max_rows) rows.push_back(point_row(project, *desc, p));
    }
    r["points"] = std::move(rows);
    if (inside > k_max_rows) r["note"] = "more than 400 points: narrow it with start/end";
    if (window) {
      // Where the lane yields no value, the control's own value stands in.
      r["value_at_start"] = util::rounded(automation::value_at(pts, window->start).value_or(desc->value), 3);
      r["value_at_end"] = util::rounded(automation::value_at(pts, window->end).value_or(desc->value), 3);
    }
  }
  return r;
}

commands::CmdResult automation_get(engine::Engine& engine, const Json& args) {
  engine::StateGuard state = engine.lock_state();
  const model::Project& project = state->project;
  const Json* target_arg = args.is_object() && args.contains("target") ? &args["target"] : nullptr;
  const bool all = target_arg == nullptr || !target_arg->is_string() ||
                   util::ascii_equal_ci(target_arg->get<std::string>(), "all");
  std::vector<std::pair<std::string, std::string>> targets;
  if (all) {
    for (const auto& t : project.tracks) targets.emplace_back(t.id, t.name);
    targets.emplace_back("master", "Master");
  } else {
    auto one = resolve_target(project, target_arg->get<std::string>());
    if (!one) return util::fail(one.error());
    targets.push_back(*one);
  }
  auto window = range_arg(project, args);
  if (!window) return util::fail(window.error());

  // A target that is not text counts as "all" above but as named here, so it still goes through
  // resolve_param.
  const bool names_target =
      target_arg != nullptr &&
      !(target_arg->is_string() && util::ascii_equal_ci(target_arg->get<std::string>(), "all"));
  if (names_target) {
    auto param = resolve_param(*state, args, false);
    if (!param) return util::fail(param.error());
    // Two layers: an error has already returned, while an empty result means no single parameter
    // was picked, and control falls through to the listing by target.
    if (*param) {
      const ParamTarget& pt = **param;
      const automation::Automation* a = automation::of(project, pt.target);
      const automation::Lane* found = a ? automation::lane(*a, pt.desc.key) : nullptr;
      // Stands in for a parameter that has no lane yet, so the report keeps the same shape and no
      // lane is added to the project. It must outlive the reference bound below.
      automation::Lane empty;
      empty.param = pt.desc.key;
      const automation::Lane& lane = found ? *found : empty;
      Json r = lane_report(project, pt.target, pt.target_name, lane, pt.desc, *window, true);
      r["mode"] = std::string(automation::to_string(a ? a->mode : automation::Mode::read));
      if (lane.points.empty())
        r["note"] = "no automation: the parameter stays at " + pt.desc.format(pt.desc.value);
      auto at = opt_time_arg(project, args, "at");
      if (!at) return util::fail(at.error());
      if (*at) {
        // A lane that is switched off or empty does not drive the parameter, so the control's
        // value is reported. The emptiness test also guards the dereference of value_at.
        const double v =
            lane.read && !lane.points.empty() ? *automation::value_at(lane.points, **at) : pt.desc.value;
        r["value_at"] = Json{
            {"time", util::rounded(**at, 3)}, {"value", util::rounded(v, 3)}, {"text", pt.desc.format(v)}};
      }
      return r;
    }
  }

  Json entries = Json::array();
  for (const auto& [id, name] : targets) {
    const automation::Automation* a = automation::of(project, id);
    if (a == nullptr) continue;
    // Points are listed for a lone target with at most six lanes, empty lanes included in the
    // count; with seven the rows carry summaries only.
    const bool points = targets.size() == 1 && a->lanes.size() < 7;
    Json rows = Json::array();
    for (const auto& lane : a->lanes) {
      if (!lane.points.empty())
        rows.push_back(lane_report(project, id, name, lane, std::nullopt, *window, points));
    }
    // Among several targets, one with no points and the default mode is left out; a lone target is
    // kept so that its mode still shows.
    if (rows.empty() && a->mode == automation::Mode::read && targets.size() != 1) continue;
    entries.push_back(Json{{"target", id},
                           {"target_name", name},
                           {"mode", std::string(automation::to_string(a->mode))},
                           {"lanes", std::move(rows)}});
  }
  return Json{{"automation", std::move(entries)},
              {"follow_clips", project.automation_follows_clips},
              {"markers", project.markers.size()}};
}

}  // namespace commands::automation_cmd
