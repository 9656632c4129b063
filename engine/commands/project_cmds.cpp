// undo, redo, project_get and project_set.

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/key_name.h"
#include "engine/analysis/music_names.h"
#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/core_handlers.h"
#include "engine/commands/core_records.h"
#include "engine/commands/device_status.h"
#include "engine/commands/edit.h"
#include "engine/commands/project_get_text.h"
#include "engine/commands/tempo_cmds.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/latency_report.h"
#include "engine/engine/snapshot.h"
#include "engine/model/json_value.h"
#include "engine/pdc/layout.h"
#include "engine/step_text/step_text.h"
#include "engine/usage/command_use.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"

namespace commands {

namespace {

// Moves the newest entry of `from` into the project and the project onto `to`. Unbounded:
// only edits drop old steps. Undo and redo leave the gesture run alone.
CmdResult step(engine::Engine& engine, bool undo) {
  // The state lock is held from the empty check to the listener call, so no other edit can slip
  // between taking the snapshot and restoring. With 3 undo and 0 redo entries, one undo leaves 2
  // and 1.
  engine::StateGuard state = engine.lock_state();
  auto& from = undo ? state->undo : state->redo;
  auto& to = undo ? state->redo : state->undo;
  if (from.empty()) return util::fail(undo ? "nothing to undo" : "nothing to redo");
  // The present project has to be captured before it is overwritten, since this snapshot becomes
  // the entry that reverses the step.
  engine::Snapshot current = engine::Snapshot::take(state->project, &from.back());
  // Compared while both snapshots are still whole; sync_graph needs the difference after the
  // project has been replaced and the entry popped.
  const engine::ProjectChanges changes = engine::Snapshot::changes(current, from.back());
  from.back().restore_over(state->project, current);
  from.pop_back();
  // Moved last, because restore_over still reads `current`.
  to.push_back(std::move(current));
  engine::sync_graph(*state, engine.shared(), changes);
  // The audio side treats its next block as a jump of the transport.
  engine.shared().reset.store(true);
  engine.notify_listener(*state);
  return Json{{"ok", true}, {"undo_depth", state->undo.size()}, {"redo_depth", state->redo.size()}};
}

// Whole numbers are held to 1..32: 0 becomes 1, 6 stays and 40 becomes 32. Negative numbers,
// fractions and non-numbers give 4. The unsigned case comes first so that a value too large for
// int64 is clamped and not wrapped to a negative one.
std::uint32_t sig_part(const Json& v) {
  if (v.is_number_unsigned())
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v.get<std::uint64_t>(), 1, 32));
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v.get<std::int64_t>(), 1, 32));
  }
  return 4;
}

// Applies just the members that are present, in a fixed order, and answers with the resulting
// values, not the arguments: a call with only a name still returns bpm, key, scale and time_sig.
CmdResult project_set_edit(engine::EngineState& state, const Json& args) {
  model::Project& p = state.project;
  if (auto name = arg_str(args, "name")) p.name = std::move(*name);
  if (auto bpm = arg_f64(args, "bpm")) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too. 20 and
    // 400 themselves pass.
    if (!(*bpm >= 20.0 && *bpm <= 400.0)) return util::fail("bpm must be 20–400");
    if (auto moved = tempo_cmds::set_base_tempo(state, *bpm); !moved) return util::fail(moved.error());
  }
  if (args.is_object()) {
    auto it = args.find("time_sig");
    // A value of another shape, such as "4/4" or [4], is ignored and the old signature stays.
    if (it != args.end() && it->is_array() && it->size() == 2)
      p.time_sig = {sig_part((*it)[0]), sig_part((*it)[1])};
  }
  if (auto key = arg_str(args, "key")) {
    auto pc = analysis::key_index(*key);
    if (!pc) return util::fail("unknown key '" + *key + "'");
    // Stores the spelling from the key name table, not the caller's, so different spellings of a
    // tonic end up the same in the project.
    p.key = std::string(analysis::k_key_names[static_cast<std::size_t>(*pc)]);
  }
  if (auto scale = arg_str(args, "scale")) {
    // Only lowercased, not checked against a list: "Dorian" becomes "dorian" and an unknown name
    // is kept.
    p.scale = util::ascii_lower(*scale);
  }
  // finite_or_null is needed because JSON has no form for NaN or infinity.
  return Json{{"bpm", util::finite_or_null(p.bpm)},
              {"key", p.key},
              {"scale", p.scale},
              {"time_sig", {p.time_sig.first, p.time_sig.second}}};
}

}  // namespace

CmdResult cmd_undo(engine::Engine& engine) { return step(engine, true); }
CmdResult cmd_redo(engine::Engine& engine) { return step(engine, false); }

// Builds the answer as a JSON value. cmd_project_get_text writes the same answer as text, so a
// member added to one has to be added to the other.
CmdResult cmd_project_get(engine::Engine& engine) {
  Json out;
  {
    const engine::ReadGuard state = engine.read_state();
    out = model::to_json(state->project);
    for (Json& track : out["tracks"]) {
      // A track may have no instrument, so absent and null are skipped before the status is added.
      if (auto it = track.find("instrument"); it != track.end() && it->is_object())
        device_status_json(*state, *it);
      for (Json& d : track["chain"]) device_status_json(*state, d);
    }
    for (Json& d : out["master"]["chain"]) device_status_json(*state, d);
  }
  // Runs after the read lock is released, on the finished copy. Without a latency report the
  // latency members and "total_samples" are left out.
  if (auto info = engine.latency()) {
    pdc::annotate_project(out, *info);
    out["total_samples"] = info->total;
  }
  return out;
}

CmdResult cmd_project_set(engine::Engine& engine, const Json& args) {
  return edit_warp(engine, [&args](engine::EngineState& state) { return project_set_edit(state, args); });
}

namespace {

// [numerator, denominator].
Json time_sig() {
  using namespace schema;
  Json p = array("e.g. [4,4]");
  p["items"] = Json{{"type", "integer"}};
  // Matches the size check in project_set_edit; the 1..32 limits on each part are applied there
  // and not declared here.
  p["minItems"] = 2;
  p["maxItems"] = 2;
  return p;
}

// The assistant's step lines of the commands below.
std::string project_set_line(const Json& args, const model::Project&) {
  using step_text::settings_list;
  return "Project: " + settings_list(args, false);
}

}  // namespace

Command project_get_record() {
  using namespace schema;
  // Carries two producers of one answer: `handler` returns a JSON value and `text` writes it
  // directly. Both ignore the arguments.
  return {.spec = schema_object(
              "project_get",
              "Return the whole project: tempo, key, tracks, clips, plugins and their parameters, assets.",
              none(), {}, true),
          .handler = [](engine::Engine& e, std::string_view, const Json&) { return cmd_project_get(e); },
          .text = [](engine::Engine& e, const Json&) -> util::Result<std::string> {
            return cmd_project_get_text(e);
          },
          .tells_listener = true,
          .describe = [](const Json&, const model::Project&) -> std::string { return "Read the project"; },
          .project_read = true};
}

Command project_set_record() {
  using namespace schema;
  // The 20–400 in the tempo text repeats the check in project_set_edit, so the two must change
  // together.
  return {.spec = schema_object(
              "project_set", "Set song-level properties.",
              props({
                  {"name", str()},
                  {"bpm", num("Tempo, 20–400")},
                  {"time_sig", time_sig()},
                  {"key", str("Tonic, e.g. C, F#, Bb")},
                  {"scale", str("major, minor, dorian, mixolydian, minor pentatonic, chromatic, …")},
              }),
              {}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_project_set(e, a); },
          .describe = &project_set_line};
}

Command undo_record() {
  using namespace schema;
  // Only the undo record sets `feature`; redo leaves it unset, so it is not counted this way.
  return {.spec = schema_object("undo", "Undo the last change.", none(), {}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json&) { return cmd_undo(e); },
          .describe = [](const Json&, const model::Project&) -> std::string { return "Undo"; },
          .feature = &usage::counts_as<analytics::FeatureKind::Undo>};
}

Command redo_record() {
  using namespace schema;
  return {.spec = schema_object("redo", "Redo the last undone change.", none(), {}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json&) { return cmd_redo(e); },
          .describe = [](const Json&, const model::Project&) -> std::string { return "Redo"; }};
}

}  // namespace commands
