/*
 * Carries out the commands that draw, shift, clear, switch and list automation, and publishes the
 * table that also holds the marker and section commands. A lane edit enters through
 * automation_edit, which gets the project state from commands::edit; the command then resolves its
 * parameter and range, finds or creates the lane, changes the points and builds a report.
 * drop_idle_lanes has to come after the last use of a lane, because it can destroy it.
 * command_list pairs the handlers with their schemas, and lane_points_reach tells the engine how
 * much of the project an edit touches.
 */
#include "engine/commands/automation_cmds.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/automation/lanes.h"
#include "engine/automation/points.h"
#include "engine/automation/time_language.h"
#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/automation_args.h"
#include "engine/commands/automation_follow.h"
#include "engine/commands/automation_report.h"
#include "engine/commands/automation_tick_cmd.h"
#include "engine/commands/edit.h"
#include "engine/commands/marker_cmds.h"
#include "engine/commands/sections.h"
#include "engine/engine/automation_tick.h"
#include "engine/engine/command_table.h"
#include "engine/engine/edit_reach.h"
#include "engine/engine/engine.h"
#include "engine/host_seam/plugin_host.h"
#include "engine/model/project.h"
#include "engine/usage/command_use.h"
#include "engine/util/ascii.h"

namespace commands::automation_cmd {

namespace {

using automation::Curve;
using automation::Point;
using commands::arg_bool;
using commands::arg_f64;
using commands::arg_str;
using commands::CmdResult;

// Lanes of a hosted plugin's parameter remember its index.
void fill_index(automation::Lane& lane, const automation::ParamDesc& desc) {
  // An index the lane already holds is kept, and a description without one leaves the lane as it
  // is.
  if (!lane.index && desc.index) lane.index = desc.index;
}

// The automation of a target in the engine's project, its track found where the live session
// places it.
util::Result<automation::Automation*> automation_of(engine::EngineState& state, std::string_view target) {
  // The pointer leads into the project itself, so a write through it is the edit.
  const engine::IndexedTracks finder(state.index);
  automation::Automation* a = automation::of_mut(state.project, target, &finder);
  if (a == nullptr) return util::fail(std::string("no such target"));
  return a;
}

// Parameter and target of the commands that act on one lane (a target alone means its fader).
util::Result<ParamTarget> param_of(const engine::EngineState& state, const Json& args) {
  // Passing true rules out the empty success of resolve_param, and that is what makes the double
  // dereference below valid.
  auto p = resolve_param(state, args, true);
  if (!p) return util::fail(p.error());
  return std::move(**p);
}

// Reads the points of automation_set.
util::Result<std::vector<Point>> read_points(const model::Project& project, const automation::ParamDesc& desc,
                                             const Json& list) {
  // The first bad point ends the reading with an error. The caller has not fetched the lane by
  // then, so a list with one mistake is not applied in part.
  std::vector<Point> out;
  for (const Json& item : list) {
    if (!item.is_object() || !item.contains("time")) return util::fail(std::string("a point needs 'time'"));
    auto time = time_value(project, item["time"]);
    if (!time) return util::fail(time.error());
    const double t = *time;
    const auto value = item.find("value");
    // A boolean counts as 1 or 0, so a mute point may say true. A missing value is an error and
    // not 0, because 0 would be a real setting.
    double v = 0;
    if (value != item.end() && value->is_number()) {
      v = value->get<double>();
    } else if (value != item.end() && value->is_boolean()) {
      v = value->get<bool>() ? 1 : 0;
    } else {
      return util::fail(std::string("a point needs a number 'value'"));
    }
    // A stepped parameter holds its value until the next point, others glide; a curve named on the
    // point overrides that default. "step" is taken as another word for hold.
    Curve curve = desc.stepped ? Curve::hold : Curve::linear;
    if (const auto c = arg_str(item, "curve")) {
      if (*c == "hold" || *c == "step") {
        curve = Curve::hold;
      } else if (*c == "linear") {
        curve = Curve::linear;
      } else {
        return util::fail("unknown curve '" + *c + "' — use linear or hold");
      }
    }
    // Numbers out of range are pulled in, not refused: a bend of 3 becomes 1, and a value of -100
    // on a parameter with minimum -60 becomes -60.
    const double bend = std::clamp(arg_f64(item, "bend").value_or(0.0), -1.0, 1.0);
    out.push_back(Point{t, desc.clamp(v), curve, bend});
  }
  // cmd_set takes front() and back() as the earliest and latest time, so the order has to be made
  // here. The stable sort leaves points with equal times as the user listed them, which keeps a
  // jump of two values at one time the right way round.
  std::stable_sort(out.begin(), out.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
  return out;
}

// Parameter, points and range are read before the lane is fetched or created. `fresh` stays sorted
// all the way, also when a point is put in front of it, since the steps below rely on its first
// and last element.
CmdResult cmd_set(engine::EngineState& state, const Json& args) {
  auto target = param_of(state, args);
  if (!target) return util::fail(target.error());
  const ParamTarget& pt = *target;
  model::Project& project = state.project;
  const Json* list = args.contains("points") ? &args["points"] : nullptr;
  if (list == nullptr || !list->is_array())
    return util::fail(std::string("missing 'points' (a list of { time, value })"));
  auto points = read_points(project, pt.desc, *list);
  if (!points) return util::fail(points.error());
  std::vector<Point> fresh = std::move(*points);
  // A switch lane that gets its first points later in the song needs a point at 0 that holds the
  // resting value, or the time before would have nothing to say what applies. With mute resting at
  // 0 and a first point of 1 at 40 s, a point of 0 at 0 s goes in front. It is left out when the
  // lane already has points, when the first point sits at 0, or when its value equals the resting
  // one.
  if (pt.desc.stepped && !fresh.empty() && fresh.front().t > 1e-6 &&
      std::abs(fresh.front().v - pt.desc.value) > 1e-9) {
    const engine::IndexedTracks finder(state.index);
    const automation::Automation* a = automation::of(project, pt.target, &finder);
    const automation::Lane* l = a ? automation::lane(*a, pt.desc.key) : nullptr;
    if (l == nullptr || l->points.empty())
      fresh.insert(fresh.begin(), Point{0, pt.desc.value, Curve::hold, 0});
  }
  auto range = range_arg(project, args);
  if (!range) return util::fail(range.error());
  const std::string mode = arg_str(args, "mode").value_or("replace");
  auto a = automation_of(state, pt.target);
  if (!a) return util::fail(a.error());
  automation::Lane& lane = automation::lane_or_new(**a, pt.desc.key);
  if (mode == "replace") {
    // A given range decides what is replaced. Without one it is the span of the new points: points
    // at 10 and 14 replace 10..14 and leave the rest. An empty list without a range changes no
    // points.
    if (*range) {
      automation::replace_range(lane.points, fresh, (*range)->start, (*range)->end);
    } else if (!fresh.empty()) {
      automation::replace_range(lane.points, fresh, fresh.front().t, fresh.back().t);
    }
  } else if (mode == "merge") {
    // An old point that sits within k_instant of a new one gives way to it, so both do not end up
    // at the same moment. The new points are appended out of order, which is why normalize has to
    // follow.
    for (const Point& p : fresh) {
      std::erase_if(lane.points,
                    [&](const Point& q) { return std::abs(q.t - p.t) <= automation::k_instant; });
    }
    lane.points.insert(lane.points.end(), fresh.begin(), fresh.end());
    automation::normalize(lane.points);
  } else if (mode == "all") {
    // An empty list is allowed here and empties the lane; drop_idle_lanes below then removes the
    // lane unless it is shown.
    lane.points = fresh;
    automation::normalize(lane.points);
  } else {
    return util::fail("unknown mode '" + mode + "' — use replace, merge or all");
  }
  fill_index(lane, pt.desc);
  // The switch stays as it was unless 'read' is given, unlike in cmd_ramp and cmd_offset, which
  // turn the lane on.
  if (const auto read = arg_bool(args, "read")) lane.read = *read;
  std::optional<Range> window;
  // The report covers one second on both sides of the new points, cut off at 0: points from 0.4 to
  // 8 give 0..9. With no new points there is no window.
  if (!fresh.empty()) window = Range{std::max(fresh.front().t - 1, 0.0), fresh.back().t + 1};
  // `lane` refers into the list that drop_idle_lanes shrinks, so the report is finished before the
  // clean-up.
  Json report = lane_report(project, pt.target, pt.target_name, lane, pt.desc, window, list->size() < 65);
  drop_idle_lanes(**a);
  return report;
}

// Writes one move across a range, starting from 'from' or from what the parameter has at that
// time. The shape is settled in steps: the named curve, or else an automatic one for fades in dB,
// and after both an explicit 'bend'. Every refusal comes before the lane is created, so a failed
// call leaves no empty lane behind.
CmdResult cmd_ramp(engine::EngineState& state, const Json& args) {
  auto target = param_of(state, args);
  if (!target) return util::fail(target.error());
  const ParamTarget& pt = *target;
  model::Project& project = state.project;
  auto range = range_arg(project, args);
  if (!range) return util::fail(range.error());
  if (!*range) return util::fail(std::string("when? Give start and end, or a section"));
  const auto [start, end] = **range;
  // range_arg puts swapped ends in order, so what is caught here is a range with no length, such
  // as a lone start of 200 in a 180-second song, which becomes 200..200.
  if (end - start < 0.0001) return util::fail(std::string("the ramp needs an end after its start"));
  const auto to_arg = arg_f64(args, "to");
  if (!to_arg) return util::fail(std::string("missing number 'to'"));
  const double to = pt.desc.clamp(*to_arg);
  const auto from_arg = arg_f64(args, "from");
  const bool from_given = from_arg.has_value();
  // The 0 is a filler for a missing 'from'. from_given goes to automation::ramp with it, and the
  // fade test below reads the lane instead.
  const double from = from_given ? pt.desc.clamp(*from_arg) : 0.0;
  Curve curve = Curve::linear;
  double bend = 0;
  const auto curve_arg = arg_str(args, "curve");
  if (curve_arg) {
    // The empty branch accepts the word and, because a curve was named, keeps the automatic fade
    // shape below from applying; the bend stays 0.
    if (*curve_arg == "linear") {
    } else if (*curve_arg == "hold") {
      curve = Curve::hold;
    } else if (*curve_arg == "exp") {
      // exp and log are linear segments with a bend: a positive one starts slowly and ends fast, a
      // negative one does the reverse.
      bend = 0.5;
    } else if (*curve_arg == "log") {
      bend = -0.5;
    } else {
      return util::fail("unknown curve '" + *curve_arg + "' — use linear, exp, log or hold");
    }
  } else if (pt.desc.unit == "dB" && pt.desc.min <= -60) {
    // Fades to and from silence get the shape a fader move by ear has.
    const double lo = pt.desc.min;
    // Without 'from' the start level is read off the lane, or is the resting value if the lane has
    // none. With a minimum of -60, a move from -6 to -60 ends at the floor and starts more than 6
    // dB above it, so it gets 0.5; from -60 to -6 gets -0.5. A move from -57 to -60 covers too
    // little and stays straight.
    const double first = from_given ? from : lane_value_at(project, pt, start, pt.desc.value);
    if (to <= lo + 1e-6 && first > lo + 6) {
      bend = 0.5;
    } else if (to > lo + 6 && first <= lo + 1e-6) {
      bend = -0.5;
    }
  }
  // A given bend has the last word over exp, log and the automatic shape: curve "exp" with bend
  // 0.2 uses 0.2.
  if (const auto b = arg_f64(args, "bend")) bend = std::clamp(*b, -1.0, 1.0);
  auto a = automation_of(state, pt.target);
  if (!a) return util::fail(a.error());
  automation::Lane& lane = automation::lane_or_new(**a, pt.desc.key);
  // A stepped parameter gets hold whatever curve was asked for, so "linear" on a mute still steps.
  const Curve used = curve == Curve::hold || pt.desc.stepped ? Curve::hold : Curve::linear;
  // The resting value goes along because the lane may be new and have no points to take a level
  // from.
  automation::ramp(lane.points, from_given, used, start, end, from, to, bend, pt.desc.value);
  fill_index(lane, pt.desc);
  // A lane that was switched off would keep its new points but play the control's own value, so
  // the move turns it on.
  lane.read = true;
  return lane_report(project, pt.target, pt.target_name, lane, pt.desc,
                     Range{std::max(start - 1, 0.0), end + 1}, true);
}

// Whether a point within start..end (inclusive) sits at the parameter's minimum or maximum.
bool reaches_limits(const std::vector<Point>& points, double start, double end,
                    const automation::ParamDesc& desc) {
  // The small tolerance lets a value count as a limit in spite of rounding. In a range of -60 to
  // 6, a point at 6 or at -60 counts and one at 5.9 does not.
  return std::any_of(points.begin(), points.end(), [&](const Point& p) {
    return p.t >= start && p.t <= end && (p.v <= desc.min + 1e-9 || p.v >= desc.max - 1e-9);
  });
}

// Adds 'delta' to what the parameter does across the range; on an empty lane that is the resting
// value. As in cmd_ramp, the arguments are all checked before the lane is created.
CmdResult cmd_offset(engine::EngineState& state, const Json& args) {
  auto target = param_of(state, args);
  if (!target) return util::fail(target.error());
  const ParamTarget& pt = *target;
  model::Project& project = state.project;
  // Adding to a switch has no meaning: a mute at 0 moved by 0.5 is neither on nor off.
  if (pt.desc.stepped) {
    return util::fail(pt.desc.name + " is a switch — set it with automation_set (points with value 0 or 1)");
  }
  auto range = range_arg(project, args);
  if (!range) return util::fail(range.error());
  if (!*range) return util::fail(std::string("where? Give start and end, or a section"));
  // Named, not bound: a lambda below captures them.
  const double start = (*range)->start;
  const double end = (*range)->end;
  if (end - start < 0.0001) return util::fail(std::string("the range needs an end after its start"));
  const auto delta = arg_f64(args, "delta");
  if (!delta) return util::fail(std::string("missing number 'delta'"));
  // Length of the ramps in and out, in seconds. A null 'ramp' counts as missing and keeps the
  // default, a negative number becomes 0, and a text such as "1 beat" is converted with the
  // project at hand.
  double fade = 0.08;
  if (args.contains("ramp") && !args["ramp"].is_null()) {
    const Json& r = args["ramp"];
    if (r.is_number()) {
      fade = std::max(r.get<double>(), 0.0);
    } else if (r.is_string()) {
      auto len = automation::duration_from(project, 0, r.get<std::string>());
      if (!len) return util::fail(len.error());
      fade = *len;
    } else {
      return util::fail(std::string("'ramp' is a length: seconds, or \"1 beat\""));
    }
  }
  auto a = automation_of(state, pt.target);
  if (!a) return util::fail(a.error());
  automation::Lane& lane = automation::lane_or_new(**a, pt.desc.key);
  automation::offset(lane.points, start, end, *delta, fade, pt.desc.value, pt.desc.min, pt.desc.max);
  fill_index(lane, pt.desc);
  lane.read = true;
  // The window is widened by the fade so that the ramps show up too: start 10, end 20 and a fade
  // of 0.5 give 8.5..21.5.
  Json report = lane_report(project, pt.target, pt.target_name, lane, pt.desc,
                            Range{std::max(start - fade - 1, 0.0), end + fade + 1}, true);
  // Reaching a limit is a warning and not an error: the edit stands, but the curve may have been
  // flattened there. The test reads the finished lane, so it has to follow the offset.
  if (reaches_limits(lane.points, start, end, pt.desc)) {
    report["warning"] = "part of the range reached the end of the parameter's range (" +
                        pt.desc.format(pt.desc.min) + " … " + pt.desc.format(pt.desc.max) + ")";
  }
  return report;
}

// Clears a lane (or a range of it, keeping the shape outside); the points it removed.
std::size_t clear_lane(const std::optional<Range>& range, automation::Lane& lane) {
  // Callers pass a lane that has points. Without a range it is emptied; with one, the points
  // inside go and a new point at each edge holds the level the curve had there, so the parts
  // outside keep their shape.
  const std::size_t before = lane.points.size();
  if (!range) {
    lane.points.clear();
    return before;
  }
  // Both levels are read before the points are erased, because the curve at the edges depends on
  // the points inside.
  const double at_start = automation::value_at(lane.points, range->start).value_or(0);
  const double at_end = automation::value_at(lane.points, range->end).value_or(0);
  auto inside = [&](const Point& p) {
    return p.t >= range->start - automation::k_instant && p.t <= range->end + automation::k_instant;
  };
  // When nothing lies outside the range there is no shape to keep. The lane is emptied without
  // edge points, and the control goes back to its own value instead of being held at an old level.
  if (std::all_of(lane.points.begin(), lane.points.end(), inside)) {
    lane.points.clear();
  } else {
    std::erase_if(lane.points, inside);
    lane.points.push_back(Point{range->start, at_start, Curve::linear, 0});
    lane.points.push_back(Point{range->end, at_end, Curve::linear, 0});
    automation::normalize(lane.points);
  }
  // The two edge points count against the erased ones. The lane can even grow: points at 0 and 30
  // with a range of 5..25 lose nothing and gain two, and the unsigned subtraction would then wrap
  // round to a huge number, so 0 is returned.
  return lane.points.size() > before ? 0 : before - lane.points.size();
}

// Works at three scopes, tested from wide to narrow: target "all" for the whole project, all=true
// for one target, and otherwise a single lane. "all" has to be caught first, since the other two
// branches would look it up as a track. One range applies to every lane cleared.
CmdResult cmd_clear(engine::EngineState& state, const Json& args) {
  const auto target = arg_str(args, "target");
  if (!target) return util::fail(std::string("missing 'target'"));
  model::Project& project = state.project;
  auto range = range_arg(project, args);
  if (!range) return util::fail(range.error());
  std::size_t lanes = 0;
  std::size_t removed = 0;
  // Lanes without points are skipped and not counted. Idle lanes are dropped after the loop,
  // because erasing inside it would upset the iteration.
  auto clear_all = [&](automation::Automation& a) {
    for (auto& lane : a.lanes) {
      if (lane.points.empty()) continue;
      ++lanes;
      removed += clear_lane(*range, lane);
    }
    drop_idle_lanes(a);
  };
  if (util::ascii_equal_ci(*target, "all")) {
    clear_all(project.master.automation);
    for (auto& t : project.tracks) clear_all(t.automation);
  } else if (arg_bool(args, "all").value_or(false)) {
    // Here 'param', 'plugin' and 'send' are not read, so the target alone decides.
    auto resolved = resolve_target(project, *target);
    if (!resolved) return util::fail(resolved.error());
    auto a = automation_of(state, resolved->first);
    if (!a) return util::fail(a.error());
    clear_all(**a);
  } else {
    auto pt = param_of(state, args);
    if (!pt) return util::fail(pt.error());
    auto a = automation_of(state, pt->target);
    if (!a) return util::fail(a.error());
    // Looks the lane up without creating it, unlike the commands that write. A missing lane and
    // one without points get the same refusal, so the user learns that nothing was there to clear.
    automation::Lane* lane = automation::lane_mut(**a, pt->desc.key);
    if (lane == nullptr || lane->points.empty()) {
      return util::fail(pt->desc.name + " on " + pt->target_name + " has no automation");
    }
    lanes = 1;
    removed = clear_lane(*range, *lane);
    drop_idle_lanes(**a);
  }
  return Json{{"lanes", lanes}, {"points_removed", removed}};
}

// Changes the switches of a lane and leaves its points alone.
CmdResult cmd_lane(engine::EngineState& state, const Json& args) {
  // Checked up front because the branch for show_automated dereferences the target directly.
  if (!arg_str(args, "target")) return util::fail(std::string("missing 'target'"));
  model::Project& project = state.project;
  // Turns lanes on and does not hide any: those without points keep their setting. In this branch
  // 'param', 'read' and 'shown' are not looked at.
  if (arg_bool(args, "show_automated").value_or(false)) {
    auto resolved = resolve_target(project, *arg_str(args, "target"));
    if (!resolved) return util::fail(resolved.error());
    auto a = automation_of(state, resolved->first);
    if (!a) return util::fail(a.error());
    std::size_t shown = 0;
    for (auto& lane : (*a)->lanes) {
      if (lane.points.empty()) continue;
      lane.shown = true;
      ++shown;
    }
    return Json{{"shown", shown}};
  }
  auto pt = param_of(state, args);
  if (!pt) return util::fail(pt.error());
  auto a = automation_of(state, pt->target);
  if (!a) return util::fail(a.error());
  // The lane is created if need be, so that an empty one can be shown before anything is drawn on
  // it. It lasts only if 'shown' ends up on; otherwise drop_idle_lanes removes it again, along
  // with its read setting.
  automation::Lane& lane = automation::lane_or_new(**a, pt->desc.key);
  fill_index(lane, pt->desc);
  if (const auto read = arg_bool(args, "read")) lane.read = *read;
  if (const auto shown = arg_bool(args, "shown")) lane.shown = *shown;
  // The values are copied into the result first, as the lane may be gone after the next line.
  Json result{
      {"lane", lane.param}, {"read", lane.read}, {"shown", lane.shown}, {"points", lane.points.size()}};
  drop_idle_lanes(**a);
  return result;
}

// Not an edit: automation_targets_opt takes and releases the engine lock itself, and the rows are
// built from the list it returned.
CmdResult cmd_targets(engine::Engine& engine, const Json& args) {
  const auto target = arg_str(args, "target");
  if (!target) return util::fail(std::string("missing 'target'"));
  auto list = automation_targets_opt(engine, *target, arg_bool(args, "all").value_or(false));
  if (!list) return util::fail(list.error());
  Json rows = Json::array();
  for (const auto& d : *list) rows.push_back(target_row(d));
  return rows;
}

// Sets the write mode, the follow switch, or both, then reports the modes of every track and the
// master. Empty arguments change nothing and just give the report. It calls commands::edit itself,
// since its table entry takes a handler on the engine.
CmdResult cmd_mode(engine::Engine& engine, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& state) -> CmdResult {
    model::Project& project = state.project;
    if (args.is_object() && !args.empty()) {
      // Belongs to the project, so it is applied whatever 'target' says.
      if (const auto follow = arg_bool(args, "follow_clips")) project.automation_follows_clips = *follow;
      if (const auto mode_text = arg_str(args, "mode")) {
        const auto mode = automation::parse_mode(*mode_text);
        if (!mode) return util::fail("unknown mode '" + *mode_text + "' — use read, touch, latch or write");
        const auto target = arg_str(args, "target");
        // No target means the same as "all", which includes the master.
        if (!target || util::ascii_equal_ci(*target, "all")) {
          for (auto& t : project.tracks) t.automation.mode = *mode;
          project.master.automation.mode = *mode;
        } else {
          auto resolved = resolve_target(project, *target);
          if (!resolved) return util::fail(resolved.error());
          if (auto* a = automation::of_mut(project, resolved->first)) a->mode = *mode;
        }
      }
    }
    // The list is built after the change and is complete even when one track was set, so the
    // caller sees the state as it now is.
    Json modes = Json::array();
    for (const auto& t : project.tracks) {
      modes.push_back(Json{{"target", t.id},
                           {"name", t.name},
                           {"mode", std::string(automation::to_string(t.automation.mode))}});
    }
    modes.push_back(Json{{"target", "master"},
                         {"name", "Master"},
                         {"mode", std::string(automation::to_string(project.master.automation.mode))}});
    return Json{{"modes", std::move(modes)}, {"follow_clips", project.automation_follows_clips}};
  });
}

// Wraps a command on the engine state as a handler for the table. The command is a template
// argument, so each instance is a plain function whose address can be taken. The unnamed text
// argument is not used.
template <CmdResult (*Fn)(engine::EngineState&, const Json&)>
CmdResult automation_edit(engine::Engine& engine, std::string_view, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& state) { return Fn(state, args); });
}

}  // namespace

// A lane with no points stays as long as it is shown, since the user may be about to draw on it.
// References and pointers to lanes of this automation must not be used after the call.
void drop_idle_lanes(automation::Automation& automation) {
  std::erase_if(automation.lanes, [](const automation::Lane& l) { return l.points.empty() && !l.shown; });
}

// The lock is held until the function returns, because the project and the loaded plugins are both
// read. The list goes back by value, so the caller can use it without the lock.
util::Result<std::vector<automation::ParamDesc>> automation_targets_opt(engine::Engine& engine,
                                                                        std::string_view target, bool all) {
  engine::StateGuard state = engine.lock_state();
  const model::Project& project = state->project;
  auto resolved = resolve_target(project, target);
  if (!resolved) return util::fail(resolved.error());
  const std::string& id = resolved->first;
  std::vector<automation::ParamDesc> out = automation::targets_opt(project, id, all);
  // The parameters of hosted plugins are known to their running instances, so they are added from
  // there. A plugin that is not loaded is passed over, while resolve_param refuses it: a list can
  // do without it, an edit cannot.
  for (const model::Plugin* device : automation::devices_of(project, id)) {
    if (device->kind != model::PluginKind::external) continue;
    const auto loaded = state->ext.find(device->id);
    if (loaded == state->ext.end() || !loaded->second) continue;
    for (const engine::ExtParam& p : loaded->second->params()) {
      // The current value; a plugin that reports none shows its default.
      const double value = std::isfinite(p.value) ? p.value : p.default_value;
      // Key, range and index are made as in resolve_param, so a parameter listed here leads to the
      // same lane when it is automated by name.
      automation::ParamDesc d = automation::mixer_desc(automation::fx_key(device->id, p.name), p.name,
                                                       device->name, "", 0, 1, value, false);
      d.index = p.index;
      out.push_back(std::move(d));
    }
  }
  return out;
}

namespace {

// What the lane edits (set, ramp, offset, clear, lane) and the mode change: the lanes or the
// mode of the track their "target" names; the whole project for the master's, for "all"
// lanes, or without a target (the mode of every track).
engine::EditReach lane_points_reach(const model::Project& project, const Json& args) {
  // The words for the master repeat those in resolve_target; one added there has to be added here
  // too, or it would be taken for a track. A missing target gets the widest reach, which also
  // suits a mode change for all tracks.
  const auto target = arg_str(args, "target");
  if (!target || util::ascii_equal_ci(*target, "master") || util::ascii_equal_ci(*target, "mix") ||
      util::ascii_equal_ci(*target, "all"))
    return engine::EditReach::everything();
  return engine::reach_of_track(project, *target);
}

}  // namespace

namespace {

using commands::CmdSpec;
using Json = nlohmann::json;

// Default description of the time arguments, so that every command explains them alike. The forms
// it lists are for automation::parse_time to read, and a change in that language belongs here too.
constexpr std::string_view k_time_text =
    "Seconds as a number (12.5), or text: bars as \"17\", \"17.3\" (bar.beat), \"bar 17\", \"bar 17 beat 3\" "
    "(through the tempo map), clock time as \"12.5s\" or \"1:23.5\", \"end\", \"end - 8 bars\", a section "
    "name "
    "(\"chorus 2\", \"last chorus\", \"bridge\"), or \"last chorus end\"";

// Number or text, the two kinds that time_value and range_end accept. The description can be
// replaced where the time has a special role.
Json time_prop(std::string_view description = k_time_text) {
  return Json{{"type", Json::array({"number", "string"})}, {"description", description}};
}

// Builds a text property limited to the given words. The handlers compare against their own
// copies, as cmd_ramp does with "exp" and "log", so a new word has to go into both places. An
// empty description is left out of the schema.
Json choice(std::initializer_list<std::string_view> values, std::string_view description) {
  Json p{{"type", "string"}, {"enum", Json::array()}};
  for (std::string_view v : values) p["enum"].push_back(v);
  if (!description.empty()) p["description"] = description;
  return p;
}

// Adds the four arguments that resolve_param reads, so the lane commands name a parameter in the
// same way. A property already there under one of these names is overwritten, and anything but an
// object comes back unchanged.
Json with_target_props(Json props) {
  if (!props.is_object()) return props;
  props["target"] = ::commands::schema_prop("string", "A track or bus id/name, or \"master\".");
  props["param"] = ::commands::schema_prop(
      "string",
      "volume (dB), pan (-1…1) or mute (0/1) of the target; with `plugin`, one of that plugin's "
      "parameter names as in fx_set (e.g. b3_gain, cutoff, mix). Default volume");
  props["plugin"] = ::commands::schema_prop(
      "string",
      "Automate a parameter of this insert or instrument: plugin id, type or name on the target "
      "(as in fx_set)");
  props["send"] = ::commands::schema_prop(
      "string", "Automate the level (dB) of the target's send to this bus (id or name)");
  return props;
}

CmdSpec cmd_spec(std::string_view name, std::string_view description, Json properties,
                 std::initializer_list<std::string_view> required, bool read_only) {
  return commands::schema_object(name, description, std::move(properties), required, read_only);
}

// Mirrors read_points: time and value are required, a boolean is allowed for switches, and curve
// and bend may be missing.
Json point_item() {
  Json props = Json::object();
  props["time"] = time_prop();
  props["value"] =
      Json{{"type", Json::array({"number", "boolean"})}, {"description", "In the parameter's unit"}};
  props["curve"] = choice({"linear", "hold"},
                          "Segment to the next point. Default linear (hold for mute and other switches)");
  props["bend"] = ::commands::schema_prop("number", "-1…1, curve of the segment to the next point");
  return Json{
      {"type", "object"}, {"properties", std::move(props)}, {"required", Json::array({"time", "value"})}};
}

}  // namespace

// Builds the table with one entry per command: the schema the caller sees, the handler, and for
// those that edit lanes or modes their reach. Functions on the engine state are wrapped in
// automation_edit, those on the engine in call, and the marker functions go in directly. Each
// block has its own `p`, which is moved into the entry and not used afterwards.
commands::CommandList command_list() {
  using commands::call;
  ::commands::CommandList out;
  {
    Json p = Json::object();
    p["from"] = ::commands::schema_prop(
        "number",
        "Value at the start. Default: whatever the parameter is at that time, so the move "
        "starts without a jump");
    p["to"] = ::commands::schema_prop("number", "Value at the end");
    // Start, end and section are not marked as required, because either form will do. cmd_ramp
    // refuses the call when none is given.
    p["start"] = time_prop();
    p["end"] = time_prop();
    p["section"] = ::commands::schema_prop(
        "string",
        "Instead of start/end: ramp across this whole section (a marker name; \"last chorus\", \"verse 2\")");
    p["curve"] = choice(
        {"linear", "exp", "log", "hold"},
        "linear (default); exp = starts slowly and finishes fast; log = moves fast then settles; hold = "
        "stays at `from` and steps to `to` at the end");
    p["bend"] = ::commands::schema_prop(
        "number", "-1…1, finer control of the curve: positive like exp, negative like log. Overrides curve");
    out.push_back(
        {.spec = cmd_spec("automation_ramp",
                          "Automate a move over time: go from one value to another between two times. The "
                          "workhorse for mix moves: "
                          "\"fade the song out over the last 8 bars\" (target master, to -60, start \"end - "
                          "8 bars\", end \"end\"), "
                          "\"open the filter through the build\" (plugin synth, param cutoff, from 400, to "
                          "12000), \"bring the vocal up "
                          "to -3 dB for the chorus\". Values are in the parameter's own unit: dB for volume "
                          "and sends, -1…1 pan, Hz, ms, "
                          "0–1 for VST3/AU parameters. Outside the range the lane keeps what it had (or the "
                          "control's current value), so "
                          "nothing else moves. Fades to or from silence (-60) get a natural fade shape "
                          "unless you give a curve. One undo "
                          "step.",
                          with_target_props(std::move(p)), {"target", "to"}, false),
         .handler = &automation_edit<&cmd_ramp>,
         .reach = &lane_points_reach,
         .feature = &usage::counts_as<analytics::FeatureKind::AutomationWritten>});
  }
  {
    Json p = Json::object();
    p["delta"] = ::commands::schema_prop(
        "number", "How much to add, in the parameter's unit (dB for volume and sends). Negative lowers");
    p["start"] = time_prop();
    p["end"] = time_prop();
    p["section"] = ::commands::schema_prop(
        "string", "Instead of start/end: a section name (\"last chorus\", \"verse 2\", \"bridge\")");
    // Borrows the number-or-text type of a time but describes a length: cmd_offset reads it with
    // duration_from and not as a place in the song.
    p["ramp"] = time_prop(
        "Length of the ramp in and the ramp out: seconds, or \"1 beat\", \"1 bar\". Default 0.08 s (use "
        "longer, e.g. "
        "\"1 beat\", for a move that should be heard as a swell)");
    out.push_back(
        {.spec = cmd_spec("automation_offset",
                          "Relative automation: raise or lower a parameter by an amount across a time "
                          "range, leaving everything outside "
                          "untouched, with short ramps in and out so it does not jump. This is \"bring the "
                          "vocal up 2 dB in the last "
                          "chorus\" (target Vocal, delta 2, section \"last chorus\"), \"ride the guitars "
                          "down 3 dB in the verses\", \"a "
                          "bit more reverb send on the bridge\". Works on an empty lane (offsets the "
                          "control's current value) and on "
                          "existing automation (moves the drawn curve). One undo step.",
                          with_target_props(std::move(p)), {"target", "delta"}, false),
         .handler = &automation_edit<&cmd_offset>,
         .reach = &lane_points_reach});
  }
  {
    Json p = Json::object();
    p["points"] = Json{{"type", "array"}, {"items", point_item()}};
    p["mode"] = choice({"replace", "merge", "all"}, "");
    // The range has an effect in replace mode only. merge and all do not use it, though a time
    // that cannot be read is still refused.
    p["start"] = time_prop();
    p["end"] = time_prop();
    p["read"] = ::commands::schema_prop(
        "boolean", "Lane on/off: off keeps the points but plays the control's own value");
    out.push_back(
        {.spec = cmd_spec("automation_set",
                          "Write automation points on a lane. Each point is a time and a value in the "
                          "parameter's unit, with the shape "
                          "of the segment that follows it (linear, hold = step, and a bend). mode replace "
                          "(default) replaces what is "
                          "between the first and last point given (or between start and end); merge adds "
                          "the points and keeps the rest; "
                          "all replaces the whole lane. Use it for steps and precise shapes: \"mute the "
                          "guitars in the second verse\" is "
                          "param mute with points [{time: \"verse 2\", value: 1, curve: \"hold\"}, {time: "
                          "\"verse 2 end\", value: 0}]; a "
                          "reverb throw on one word is a send lane stepping up just before the word and "
                          "back after it. For plain moves "
                          "prefer automation_ramp and automation_offset. One undo step.",
                          with_target_props(std::move(p)), {"target", "points"}, false),
         .handler = &automation_edit<&cmd_set>,
         .reach = &lane_points_reach,
         .feature = &usage::counts_as<analytics::FeatureKind::AutomationWritten>});
  }
  {
    Json p = Json::object();
    p["start"] = time_prop();
    p["end"] = time_prop();
    // A single moment to report besides the range, hence its own description.
    p["at"] = time_prop("Also report the lane's value at this time");
    out.push_back(
        {.spec = cmd_spec("automation_get",
                          "Read automation. With no target: every lane in the project (where, how many "
                          "points, value range). With a "
                          "target: its lanes. With a parameter (param / plugin+param / send): that lane's "
                          "points with times in seconds "
                          "and bars, the value in units, and what the parameter is at start and end. Also "
                          "reports the target's write "
                          "mode.",
                          with_target_props(std::move(p)), {}, true),
         .handler = &call<&automation_get>});
  }
  {
    Json p = Json::object();
    p["start"] = time_prop();
    p["end"] = time_prop();
    p["section"] = ::commands::schema_prop("string", "A section name instead of start/end");
    // With this set, cmd_clear does not read the parameter arguments, so they may be left out.
    p["all"] = ::commands::schema_prop("boolean", "Every lane on the target");
    out.push_back(
        {.spec = cmd_spec("automation_clear",
                          "Remove automation: a whole lane (param / plugin+param / send), part of it "
                          "(start/end or section; what is "
                          "outside keeps its shape), or with all=true every lane on the target (target "
                          "\"all\" = the whole project). The "
                          "control goes back to its own value where nothing is left. One undo step.",
                          with_target_props(std::move(p)), {"target"}, false),
         .handler = &automation_edit<&cmd_clear>,
         .reach = &lane_points_reach});
  }
  {
    Json p = Json::object();
    p["read"] = ::commands::schema_prop("boolean", "Play the lane (default on)");
    p["shown"] = ::commands::schema_prop("boolean", "Show the lane under the track");
    // Takes a path of its own in cmd_lane, in which the other two switches have no effect.
    p["show_automated"] = ::commands::schema_prop(
        "boolean", "Show every lane on the target that has automation (no param needed)");
    out.push_back(
        {.spec = cmd_spec("automation_lane",
                          "Lane switches: read on/off (off keeps the points but plays the control's own "
                          "value) and whether the lane is "
                          "shown under the track in the arrange view. show_automated=true shows every lane "
                          "of the target that has "
                          "points.",
                          with_target_props(std::move(p)), {"target"}, false),
         .handler = &automation_edit<&cmd_lane>,
         .reach = &lane_points_reach});
  }
  {
    // Does not go through with_target_props, because the mode belongs to a whole track and not to
    // one lane. The target is optional: without it the mode goes to every track and the master.
    Json p = Json::object();
    p["target"] =
        ::commands::schema_prop("string", "A track or bus id/name, \"master\", or \"all\" (default all)");
    p["mode"] = choice({"read", "touch", "latch", "write"}, "");
    p["follow_clips"] = ::commands::schema_prop("boolean", "Project-wide: automation moves with clips");
    out.push_back(
        {.spec = cmd_spec("automation_mode",
                          "How moving a control behaves while the song plays, per track: read (default; "
                          "lanes play, moving a control "
                          "only changes its resting value), touch (records while a control is being moved, "
                          "then glides back to the "
                          "existing curve), latch (records from the first move until playback stops, "
                          "holding the last value), write "
                          "(overwrites every lane of the track from where playback started until it stops). "
                          "Recorded moves are thinned "
                          "to a few points and one gesture is one undo step. follow_clips: whether moving a "
                          "clip moves the automation "
                          "under it (default on).",
                          std::move(p), {}, false),
         .handler = &call<&cmd_mode>,
         .reach = &lane_points_reach});
  }
  {
    Json p = Json::object();
    p["target"] = ::commands::schema_prop("string", "A track or bus id/name, or \"master\".");
    // Passed on to automation::targets_opt; the parameters of loaded hosted plugins are listed
    // with or without it.
    p["all"] = ::commands::schema_prop(
        "boolean", "Tide synth: list all of its parameters, not only the macros and what the patch uses");
    out.push_back(
        {.spec = cmd_spec("automation_targets",
                          "List everything on a track, bus or the master that can be automated, with range, "
                          "unit and current value: "
                          "volume, pan, mute, each send, and every parameter of every insert and the "
                          "instrument (built-in and VST3/AU).",
                          std::move(p), {"target"}, true),
         .handler = &call<&cmd_targets>});
  }
  {
    Json p = Json::object();
    p["name"] = ::commands::schema_prop("string", "e.g. Chorus 2");
    p["time"] = time_prop();
    p["end"] = time_prop("Optional end, to make it a region");
    p["color"] = ::commands::schema_prop("string", "#rrggbb");
    out.push_back(
        {.spec = cmd_spec("marker_add",
                          "Name a place or a section of the song (\"Verse 1\", \"Chorus 2\", \"Bridge\", "
                          "\"Drop\"). A marker with no end "
                          "is a section that runs to the next marker. Once sections are named, every "
                          "automation command can use them as "
                          "times (\"last chorus\", \"bridge end\", \"chorus 2 - 1 bar\").",
                          std::move(p), {"name", "time"}, false),
         .handler = &marker_add});
  }
  {
    Json p = Json::object();
    p["marker"] = ::commands::schema_prop("string", "Marker id or name");
    p["name"] = ::commands::schema_prop("string", "");
    p["time"] = time_prop();
    p["end"] = time_prop("New end; 0 or the same as time = no fixed end");
    p["color"] = ::commands::schema_prop("string", "#rrggbb");
    out.push_back(
        {.spec = cmd_spec("marker_set", "Rename or move a marker.", std::move(p), {"marker"}, false),
         .handler = &marker_set});
  }
  {
    Json p = Json::object();
    // Neither argument is marked as required, since naming a marker and all=true are two ways to
    // say what goes.
    p["marker"] = ::commands::schema_prop("string", "Marker id or name");
    p["all"] = ::commands::schema_prop("boolean", "");
    out.push_back(
        {.spec = cmd_spec("marker_remove", "Delete a marker (id or name), or with all=true every marker.",
                          std::move(p), {}, false),
         .handler = &marker_remove});
  }
  out.push_back(
      {.spec = cmd_spec(
           "marker_list",
           "The song's markers in order, each with where its section starts and ends (seconds and bars).",
           Json::object(), {}, true),
       .handler = &marker_list});
  {
    Json p = Json::object();
    p["min_bars"] = ::commands::schema_prop("integer", "Shortest section, in bars. Default 4");
    p["apply"] = ::commands::schema_prop("boolean", "Add the sections as markers");
    p["replace"] = ::commands::schema_prop("boolean", "With apply: remove the existing markers first");
    // Not marked read only, although it can be used just to look: with apply=true it adds markers.
    out.push_back(
        {.spec = cmd_spec("sections_suggest",
                          "Find the sections of an unmarked song from the arrangement: where clips start "
                          "and stop and where the energy "
                          "changes, bar by bar. Returns boundaries on bar lines with a guessed name for "
                          "each section (Intro, Verse, "
                          "Chorus, Bridge, Break, Outro; the loudest, fullest sections are called Chorus), "
                          "its energy and how many "
                          "tracks play. They are guesses: read them before relying on them. apply=true adds "
                          "them as markers (one undo "
                          "step) so \"the last chorus\" then works as a time.",
                          std::move(p), {}, false),
         .handler = &call<&sections_command>});
  }
  return out;
}

// Sets its two hooks and leaves the other fields of the services as they are.
void add_services(engine::EngineServices& services) {
  services.after_edit = &after_edit;
  services.tick = &automation_tick;
}

}  // namespace commands::automation_cmd
