/*
 * Adds, changes, removes and lists the markers of the project's song. The three changing handlers
 * hand a plain function to as_edit, which runs it inside one project edit, while listing works
 * under a read guard. Adding and changing sort the marker vector again, which moves its elements,
 * so a marker is carried across the sort by its id and looked up afresh for the answer. marker_row
 * builds the same row for a single marker and for the list.
 */
#include "engine/commands/marker_cmds.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/automation/time_language.h"
#include "engine/catalog/args.h"
#include "engine/commands/automation_args.h"
#include "engine/commands/automation_report.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/sections.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"

namespace commands::automation_cmd {

namespace {

using commands::arg_bool;
using commands::arg_str;
using commands::CmdResult;

// Must run after any change that adds a marker or alters a time. Markers at the same time keep
// their relative order.
void sort_markers(model::Project& project) {
  std::stable_sort(project.markers.begin(), project.markers.end(),
                   [](const automation::Marker& a, const automation::Marker& b) { return a.time < b.time; });
}

// Null when no marker has the id. The pointer names a slot in the vector, so it must not be used
// after a sort, insertion or removal.
automation::Marker* marker_by_id(model::Project& project, std::string_view id) {
  for (auto& m : project.markers) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

// The id must exist, as the result is dereferenced unchecked. The const_cast only reuses the
// lookup; nothing is written.
const automation::Marker& by_id(const model::Project& project, std::string_view id) {
  return *marker_by_id(const_cast<model::Project&>(project), id);
}

// Bar number plus the fraction of the bar's beats gone, at a time (beats, not seconds: under a
// tempo ramp half a bar's beats may take more or less than half its seconds).
double bar_position(const tempo::TempoMap& map, double seconds) {
  const tempo::BarPos p = map.bar_beat_at_sec(std::max(seconds, 0.0));
  // Two beats into a 4/4 bar number 3 gives 3.5. The test on num avoids a division by zero.
  return static_cast<double>(p.bar) + (p.num > 0 ? p.in_bar / static_cast<double>(p.num) : 0.0);
}

CmdResult cmd_add(engine::EngineState& state, const Json& args) {
  model::Project& project = state.project;
  const auto name = arg_str(args, "name");
  if (!name) return util::fail(std::string("missing 'name'"));
  if (!args.contains("time")) return util::fail(std::string("missing 'time'"));
  // Times are resolved before the marker is built, so a bad one leaves the project as it was.
  auto time = time_value(project, args["time"]);
  if (!time) return util::fail(time.error());
  auto end = opt_time_arg(project, args, "end");
  if (!end) return util::fail(end.error());
  automation::Marker m;
  m.id = model::new_id("mk");
  m.name = *name;
  m.color = arg_str(args, "color").value_or("");
  m.time = *time;
  // The end is stored as a length: time 10 with end 14 gives 4. No end, or one before the time,
  // gives 0, which marker_row reports as no region.
  m.length = *end ? std::max(**end - *time, 0.0) : 0.0;
  // Copied now because m is moved into the vector, and the sort may then place it anywhere.
  const std::string id = m.id;
  project.markers.push_back(std::move(m));
  sort_markers(project);
  return marker_row(project, by_id(project, id));
}

CmdResult cmd_set(engine::EngineState& state, const Json& args) {
  model::Project& project = state.project;
  const auto ref = arg_str(args, "marker");
  if (!ref) return util::fail(std::string("missing 'marker'"));
  auto id = marker_ref(project, *ref);
  if (!id) return util::fail(id.error());
  auto time = opt_time_arg(project, args, "time");
  if (!time) return util::fail(time.error());
  auto end = opt_time_arg(project, args, "end");
  if (!end) return util::fail(end.error());
  automation::Marker& m = *marker_by_id(project, *id);
  if (const auto name = arg_str(args, "name")) m.name = *name;
  // The time goes first because the length is measured from it. With time alone the length stays,
  // so a marker at 10 of length 4 moved to 20 ends at 24; with end 22 as well, its length becomes
  // 2.
  if (*time) m.time = **time;
  if (*end) m.length = std::max(**end - m.time, 0.0);
  if (const auto color = arg_str(args, "color")) m.color = *color;
  // From here m may refer to another marker, so the answer looks it up by id.
  sort_markers(project);
  return marker_row(project, by_id(project, *id));
}

CmdResult cmd_remove(engine::EngineState& state, const Json& args) {
  model::Project& project = state.project;
  const std::string which = "which marker? Give 'marker' (id or name) or all=true";
  if (!args.is_object()) return util::fail(which);
  // all=true takes precedence over a given marker, which is then not even looked up.
  if (arg_bool(args, "all").value_or(false)) {
    const std::size_t n = project.markers.size();
    project.markers.clear();
    return Json{{"removed", n}};
  }
  const auto ref = arg_str(args, "marker");
  if (!ref) return util::fail(which);
  auto id = marker_ref(project, *ref);
  if (!id) return util::fail(id.error());
  // Erasing keeps the others in order, so no sort is needed.
  std::erase_if(project.markers, [&](const automation::Marker& m) { return m.id == *id; });
  return Json{{"removed", 1}};
}

CmdResult cmd_list(engine::Engine& engine) {
  // The guard is held until the answer is built, so rows and song end describe the same state.
  const engine::ReadGuard state = engine.read_state();
  const model::Project& project = state->project;
  Json rows = Json::array();
  for (const auto& m : project.markers) rows.push_back(marker_row(project, m));
  return Json{{"markers", std::move(rows)},
              {"song_end", util::rounded(song_end(project), 3)},
              {"bar_seconds", util::rounded(automation::bar_len_at(project, 0), 3)}};
}

using StateCmd = CmdResult (*)(engine::EngineState&, const Json&);

CmdResult as_edit(engine::Engine& engine, StateCmd fn, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& state) { return fn(state, args); });
}

}  // namespace

util::Result<std::string> marker_ref(const model::Project& project, std::string_view text) {
  // Ids are tried before section names, so a text that equals one marker's id cannot be taken for
  // another marker's name.
  for (const auto& m : project.markers) {
    if (m.id == text) return m.id;
  }
  auto m = automation::find_section(project, text);
  if (!m) return util::fail(m.error());
  return m->id;
}

Json marker_row(const model::Project& project, const automation::Marker& marker) {
  // The end comes from section_end rather than time plus length; "region" tells whether the marker
  // has a length of its own.
  const double end = automation::section_end(project, marker);
  const tempo::TempoMap map = tempo::map_of(project);
  return Json{{"id", marker.id},
              {"name", marker.name},
              {"time", util::rounded(marker.time, 3)},
              {"end", util::rounded(end, 3)},
              {"at", bar_text(project, marker.time)},
              {"bars", util::rounded(bar_position(map, end) - bar_position(map, marker.time), 3)},
              {"region", marker.length > 0}};
}

CmdResult marker_add(engine::Engine& engine, std::string_view, const Json& args) {
  return as_edit(engine, &cmd_add, args);
}

CmdResult marker_set(engine::Engine& engine, std::string_view, const Json& args) {
  return as_edit(engine, &cmd_set, args);
}

CmdResult marker_remove(engine::Engine& engine, std::string_view, const Json& args) {
  return as_edit(engine, &cmd_remove, args);
}

CmdResult marker_list(engine::Engine& engine, std::string_view, const Json&) { return cmd_list(engine); }

}  // namespace commands::automation_cmd
