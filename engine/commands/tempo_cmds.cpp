/*
 * Holds the tempo and signature edits and the table that publishes them as commands. Each tempo
 * edit follows one path: take the map as it stands, change the project's record, then let finish
 * normalise it and move the material from the old map to the new one. The old map has to be taken
 * before the first change, or there is nothing to move from. Positions are read through
 * read_position, and each edit answers with a fresh tempo report. The base bpm, the base signature
 * and the lists of later changes live side by side in the project, so the edits keep the base bpm
 * and the first tempo point in step.
 */
#include "engine/commands/tempo_cmds.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/retime.h"
#include "engine/commands/stretch_cmds.h"
#include "engine/commands/tempo_apply.h"
#include "engine/commands/tempo_args.h"
#include "engine/commands/tempo_detect.h"
#include "engine/commands/tempo_report.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/tempo/stretch_seam.h"
#include "engine/tempo/tempo_record.h"
#include "engine/usage/command_use.h"
#include "engine/util/json_number.h"

namespace commands::tempo_cmds {

using commands::arg_member;
using commands::CmdResult;
using commands::Json;

namespace {

// Shared by tempo_set and tempo_point_set; both ends, 20 and 999, are accepted.
constexpr const char* k_bpm_range = "bpm must be 20–999";

// An absent key and a value that is not a whole number both come back empty, so a caller cannot
// tell them apart: tempo_point_set with an unusable index goes on to look for a position.
std::optional<std::uint64_t> integer(const Json& args, std::string_view key) {
  const Json* v = commands::arg_member(args, key);
  return v != nullptr ? commands::support::whole(*v) : std::nullopt;
}

// A project of constant tempo may hold no points, only its bpm. This gives it one point at beat 0,
// so the point edits can rely on a list that is never empty and on index 0 being the starting
// tempo.
std::vector<tempo::TempoPoint> working_list(const model::Project& p) {
  if (!p.tempo.points.empty()) return p.tempo.points;
  return {tempo::TempoPoint{0.0, p.bpm, false}};
}

// Normalises the record and moves the material from the map before the edit to the new one.
util::Status finish(engine::EngineState& st, const tempo::TempoMap& before) {
  // Must come before the new map is built, so that the material moves to the grid the project will
  // really keep.
  tempo::normalize(st.project);
  const tempo::TempoMap after = tempo::map_of(st.project);
  tempo::RetimeArgs args;
  // MIDI and audio both start from the same old map here; retime has a separate field for each.
  args.midi_from = &before;
  args.audio_from = &before;
  args.to = &after;
  auto r = retime(st, args);
  if (!r) return util::fail(r.error());
  return {};
}

CmdResult tempo_get(engine::Engine& engine, const Json& args) {
  // The guard stays until the return, so the report and the converted position describe the same
  // state of the project.
  const engine::ReadGuard st = engine.read_state();
  Json report = tempo_report(st->project);
  const tempo::TempoMap map = tempo::map_of(st->project);
  auto pos = read_position(map, args);
  if (!pos) return util::fail(pos.error());
  // Without a usable position key the plain report is the answer; "at" is added only when there is
  // something to convert.
  if (!*pos) return report;
  const double b = **pos;
  const tempo::BarPos p = map.bar_pos(b);
  const auto [num, den] = map.sig_at_beat(b);
  // bar_pos counts from 0 and the report from 1. In 4/4 at a constant tempo, beat 10.5 is bar
  // index 2 with 2.5 inside it, reported as bar 3, beat 3.5 and position "3.3", since the position
  // text drops the fraction.
  report["at"] = Json{{"time", util::rounded(map.beat_to_sec(b), 3)},
                      {"bar", p.bar + 1},
                      {"beat", util::rounded(p.in_bar + 1, 3)},
                      {"qn", util::rounded(b, 3)},
                      {"bpm", util::rounded(map.bpm_at_beat(b), 3)},
                      {"time_sig", {num, den}},
                      {"position", std::to_string(p.bar + 1) + "." +
                                       std::to_string(static_cast<std::int64_t>(std::floor(p.in_bar)) + 1)}};
  return report;
}

// Applies its three arguments in a fixed order, bpm, then time_sigs, then points, because each
// later one is read against what the earlier ones left behind. An argument that is absent leaves
// its part of the record alone, except that bpm also drops the old points.
CmdResult tempo_set(engine::EngineState& st, const Json& args) {
  model::Project& p = st.project;
  const tempo::TempoMap before = tempo::map_of(p);
  if (auto bpm = commands::arg_f64(args, "bpm")) {
    // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
    if (!(*bpm >= 20 && *bpm <= 999)) return util::fail(k_bpm_range);
    p.bpm = *bpm;
    // A bpm alone means one constant tempo, so the old points go. With points in the same call,
    // their time positions are then read at this constant bpm.
    p.tempo.points.clear();
  }
  if (const Json* sigs = commands::arg_member(args, "time_sigs"); sigs != nullptr && sigs->is_array()) {
    // The given list replaces the later changes as a whole. The base signature stays unless an
    // entry for bar 1 sets it.
    p.tempo.sigs.clear();
    for (const Json& e : *sigs) {
      const auto bar = e.is_object() ? integer(e, "bar") : std::nullopt;
      const Json* sig_v = e.is_object() ? commands::arg_member(e, "sig") : nullptr;
      auto sig = parse_sig(sig_v);
      // parse_sig accepts a missing sig as "none", so absence has to be caught here before the
      // value is used.
      if (!bar || sig_v == nullptr) return util::fail("each time_sigs entry needs bar and sig");
      if (!sig) return util::fail(sig.error());
      // Bars 0 and 1 both mean the start of the song, which is kept in time_sig and not in the
      // list. When several such entries come, the last one wins.
      if (*bar <= 1) {
        p.time_sig = **sig;
      } else {
        // The list stores the bar counted from 0, so bar 5 is kept as 4; the limit keeps a huge
        // bar from wrapping in the 32-bit field.
        p.tempo.sigs.push_back(tempo::SigPoint{
            **sig, static_cast<std::uint32_t>(std::min<std::uint64_t>(*bar - 1, UINT32_MAX))});
      }
    }
    // Done here as well as in finish, because the points below may be placed by bar and need the
    // new signatures in order.
    tempo::normalize(p);
  }
  if (const Json* list = commands::arg_member(args, "points"); list != nullptr && list->is_array()) {
    // The grid for reading positions joins the new signatures with the tempo that held before
    // these points. The new points cannot place each other: a time of 10 seconds in a later entry
    // is not measured with the bpm of an earlier entry of the same call.
    tempo::TempoTrack grid_record{working_list(p), p.tempo.sigs};
    const tempo::TempoMap grid(p.time_sig, grid_record, before.bpm_at_beat(0));
    std::vector<tempo::TempoPoint> pts;
    for (const Json& e : *list) {
      const auto bpm = e.is_object() ? commands::arg_f64(e, "bpm") : std::nullopt;
      if (!bpm) return util::fail("each point needs bpm");
      if (!(*bpm >= 20 && *bpm <= 999)) return util::fail(k_bpm_range);
      auto pos = read_position(grid, e);
      if (!pos) return util::fail(pos.error());
      // A point without a position lands on beat 0, and without ramp it holds its tempo.
      pts.push_back(
          tempo::TempoPoint{pos->value_or(0.0), *bpm, commands::arg_bool(e, "ramp").value_or(false)});
    }
    // Entries may come in any order. The stable sort keeps points on the same beat in the order
    // they were given.
    std::stable_sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });
    // The base bpm follows the first point only when that point sits at the start, within 1e-6 of
    // a beat; a first point further in leaves the base bpm for the stretch before it.
    if (!pts.empty() && pts.front().beat < 1e-6) p.bpm = pts.front().bpm;
    // An empty array ends here too: it clears the points and the base bpm stays.
    p.tempo.points = std::move(pts);
  }
  if (auto s = finish(st, before); !s) return util::fail(s.error());
  return tempo_report(p);
}

// Works on the record alone and, unlike the tempo edits, does not call finish, so no retime runs
// from here. bar 1 lives in time_sig and later bars in the list, which is why both branches treat
// it apart.
CmdResult time_sig_set(model::Project& p, const Json& args) {
  std::uint32_t bar = 1;
  if (auto v = commands::arg_f64(args, "bar")) {
    // Clamping before the cast keeps the value in range: -3 becomes bar 1, and 5.9 is cut to bar
    // 5.
    bar = static_cast<std::uint32_t>(std::trunc(std::clamp(*v, 1.0, double(UINT32_MAX))));
  }
  // An absent "remove" compares unequal to true, so the command sets by default.
  if (commands::arg_bool(args, "remove") == true) {
    if (bar == 1) return util::fail("bar 1 always has a signature — set it instead");
    tempo::drop_sig_at_bar(p.tempo.sigs, bar);
  } else {
    auto sig = parse_sig(commands::arg_member(args, "sig"));
    if (!sig) return util::fail(sig.error());
    // An absent sig is no error to parse_sig, yet here there would be nothing to set.
    if (!*sig) return util::fail("give sig, e.g. [3,4]");
    if (bar == 1) {
      p.time_sig = **sig;
    } else {
      // Dropping the old change first leaves a single entry for the bar. drop_sig_at_bar takes the
      // bar counted from 1, while the stored entry counts from 0.
      tempo::drop_sig_at_bar(p.tempo.sigs, bar);
      p.tempo.sigs.push_back(tempo::SigPoint{**sig, bar - 1});
    }
  }
  tempo::normalize(p);
  return tempo_report(p);
}

// Changes the point named by index, or the one already at the given position, and otherwise
// inserts a new one. It works on a copy of the points that is written back only after the checks
// have passed.
CmdResult tempo_point_set(engine::EngineState& st, const Json& args) {
  model::Project& p = st.project;
  const tempo::TempoMap before = tempo::map_of(p);
  std::vector<tempo::TempoPoint> pts = working_list(p);
  auto pos = read_position(before, args);
  if (!pos) return util::fail(pos.error());
  const auto bpm = commands::arg_f64(args, "bpm");
  if (bpm && !(*bpm >= 20 && *bpm <= 999)) return util::fail(k_bpm_range);
  const auto ramp = commands::arg_bool(args, "ramp");
  std::size_t at = 0;
  if (const auto index = integer(args, "index")) {
    if (*index >= pts.size()) {
      return util::fail("no tempo point " + std::to_string(*index) + " — there are " +
                        std::to_string(pts.size()) + " (see tempo_get)");
    }
    at = static_cast<std::size_t>(*index);
    // The first point keeps its beat: a position given with index 0 is ignored, while bpm and ramp
    // still apply.
    if (at > 0 && *pos) {
      // A moved point stays between its neighbours, 0.01 of a beat away, so that indexes keep
      // their meaning. With neighbours at 8 and 16, a request for beat 20 ends at 15.99; the last
      // point has no upper limit.
      const double lo = pts[at - 1].beat + 0.01;
      double hi = at + 1 < pts.size() ? pts[at + 1].beat - 0.01 : INFINITY;
      // Neighbours closer than 0.02 would put the upper limit below the lower one, which
      // std::clamp does not allow.
      hi = std::max(hi, lo);
      pts[at].beat = std::clamp(**pos, lo, hi);
    }
    if (bpm) pts[at].bpm = *bpm;
  } else {
    if (!*pos)
      return util::fail(
          "say where: bar (and beat), or time in seconds — or index to change an existing point");
    const double b = **pos;
    // A position within 0.001 of a beat counts as the existing point. A qn reported by tempo_get,
    // rounded to three decimals, therefore still finds its point instead of adding a second one
    // beside it.
    auto near = std::find_if(pts.begin(), pts.end(),
                             [&](const tempo::TempoPoint& q) { return std::abs(q.beat - b) < 0.001; });
    if (near != pts.end()) {
      at = static_cast<std::size_t>(near - pts.begin());
      if (bpm) pts[at].bpm = *bpm;
    } else {
      // A ramp alone is enough for a new point: it then takes the tempo the old map has at that
      // beat.
      if (!bpm && !ramp) return util::fail("give bpm for the new point");
      auto after =
          std::find_if(pts.begin(), pts.end(), [&](const tempo::TempoPoint& q) { return q.beat >= b; });
      // The index is taken before the insert, which invalidates the iterators; inserting ahead of
      // the first point at or after b keeps the list in beat order.
      at = static_cast<std::size_t>(after - pts.begin());
      pts.insert(after, tempo::TempoPoint{b, bpm.value_or(before.bpm_at_beat(b)), false});
    }
  }
  // Common to all branches, so a new point gets its ramp here too; when ramp is absent, an
  // existing point keeps its own.
  if (ramp) pts[at].ramp = *ramp;
  // Keeps the base bpm equal to the first point's, whichever point was changed.
  p.bpm = pts.front().bpm;
  p.tempo.points = std::move(pts);
  if (auto s = finish(st, before); !s) return util::fail(s.error());
  return tempo_report(p);
}

// Removes by index, or else the point nearest to a position, however far away it is. The starting
// tempo has to remain, so at least one point is left after each removal.
CmdResult tempo_point_remove(engine::EngineState& st, const Json& args) {
  model::Project& p = st.project;
  const tempo::TempoMap before = tempo::map_of(p);
  std::vector<tempo::TempoPoint> pts = working_list(p);
  std::uint64_t index = 0;
  if (const auto i = integer(args, "index")) {
    index = *i;
  } else {
    auto pos = read_position(before, args);
    if (!pos) return util::fail(pos.error());
    if (!*pos) return util::fail("give index or a position");
    double best = INFINITY;
    for (std::size_t k = 0; k < pts.size(); ++k) {
      const double d = std::abs(pts[k].beat - **pos);
      // The strict comparison gives a tie to the earlier point: beat 12 between points at 8 and 16
      // picks the one at 8.
      if (d < best) {
        best = d;
        index = k;
      }
    }
  }
  // Also reached when the first point is the nearest to the given position, as in a project of
  // constant tempo, where it is the only one.
  if (index == 0) {
    return util::fail(
        "the first point is the starting tempo and cannot be removed — change it with tempo_point_set "
        "index=0");
  }
  if (index >= pts.size()) return util::fail("no tempo point " + std::to_string(index));
  pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(index));
  p.tempo.points = std::move(pts);
  if (auto s = finish(st, before); !s) return util::fail(s.error());
  return tempo_report(p);
}

}  // namespace

util::Status set_base_tempo(engine::EngineState& st, double bpm) {
  const tempo::TempoMap before = tempo::map_of(st.project);
  st.project.bpm = bpm;
  // The first point is the earliest one, also in a record not yet put in beat order.
  auto& points = st.project.tempo.points;
  // Sorted before front() is used, since normalize runs only later, in finish.
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& a, const auto& b) { return a.beat < b.beat; });
  if (!points.empty()) points.front().bpm = bpm;
  return finish(st, before);
}

namespace {

// A change to the tempo map, which moves the warped clips with it.
template <CmdResult (*Fn)(engine::EngineState&, const Json&)>
CmdResult tempo_warp(engine::Engine& engine, std::string_view, const Json& args) {
  // Fn is a template argument, not a captured value, so each instantiation is a plain function
  // whose address fits the handler field of the table.
  return commands::edit_warp(engine, [&](engine::EngineState& st) { return Fn(st, args); });
}

// Goes through edit and not edit_warp, the wrapper that tempo_warp uses for the tempo edits.
CmdResult time_sig_cmd(engine::Engine& engine, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& st) { return time_sig_set(st.project, args); });
}

CmdResult tempo_detect_cmd(engine::Engine& engine, const Json& args) {
  auto d = tempo_detect(engine, args);
  if (!d) return util::fail(d.error());
  return detection_report(*d);
}

}  // namespace

// Builds the table of command descriptions and handlers. The helpers below hold the argument sets
// that several commands share, so a changed description there reaches each command that uses it.
commands::CommandList command_list() {
  using commands::call;
  using commands::schema_prop;
  auto prop = [](std::string_view type, std::string_view d) { return schema_prop(type, d); };
  // Adds the keys that read_position understands to the command's own; the same names in its input
  // would be overwritten.
  auto position = [&](Json props) {
    props["bar"] = prop("number", "Bar number, counted from 1");
    props["beat"] = prop("number", "Beat within that bar, counted from 1 (default 1)");
    props["time"] = prop("number", "Or: timeline seconds");
    props["qn"] = prop("number", "Or: quarter notes from the start of the song");
    return props;
  };
  auto listening = [&](Json own) {
    Json props = Json::object();
    props["source"] =
        prop("string",
             "What to listen to: \"master\" (the full mix), a track id/name (drums are best), or a clip id");
    props["clips"] = prop("array", "Or: clip ids to listen to together");
    props["clips"]["items"] = Json{{"type", "string"}};
    props["start"] = prop("number", "Only listen from this timeline time (seconds)");
    props["end"] = prop("number", "…to this time");
    props["bpm_hint"] = prop("number", "Roughly the tempo, if known: settles half-time/double-time doubt");
    props["min_bpm"] = prop("number", "Default 55");
    props["max_bpm"] = prop("number", "Default 215");
    props["time_sig"] =
        Json{{"description", "Signature of the playing, e.g. [3,4] or \"6/8\" (default: the session's)"}};
    // The command's own properties are laid on last, so one with a shared name replaces the shared
    // description.
    for (auto& [k, v] : own.items()) props[k] = v;
    return props;
  };
  auto entry = [](std::string_view name, std::string_view description, Json props, bool read_only) {
    return commands::schema_object(name, description, std::move(props), {}, read_only);
  };
  // Only bpm is required of a point, in line with tempo_set, which puts a point without a position
  // on beat 0.
  Json point_item = Json{{"type", "object"},
                         {"properties", position(Json{{"bpm", prop("number", "")},
                                                      {"ramp", prop("boolean", "Glide to the next point")}})},
                         {"required", {"bpm"}}};
  Json sig_item = Json{{"type", "object"},
                       {"properties", Json{{"bar", prop("integer", "Bar number from 1")},
                                           {"sig", Json{{"description", "[3,4] or \"6/8\""}}}}},
                       {"required", {"bar", "sig"}}};
  ::commands::CommandList out;
  out.push_back(
      {.spec =
           entry("tempo_get",
                 "The session's tempo map: every tempo point (position in bars, beats and seconds, bpm, "
                 "whether it ramps to the next) and every time-signature change. With `time` (seconds) or "
                 "`bar`/`beat` it also converts that position: bar, beat, seconds and the tempo there.",
                 position(Json::object()), true),
       .handler = &call<&tempo_get>});
  Json points = prop("array", "");
  points["items"] = point_item;
  Json time_sigs = prop("array", "");
  time_sigs["items"] = sig_item;
  out.push_back(
      {.spec =
           entry("tempo_set",
                 "Replace the whole tempo map. `bpm` alone = one constant tempo. `points` = tempo changes: "
                 "each has a position (bar, or time in seconds) and a bpm; ramp=true glides to the next "
                 "point instead of jumping. `time_sigs` = signature changes at bars. MIDI clips keep their "
                 "bars and beats; audio clips stay where they are in seconds unless they have follow_tempo "
                 "(clip_stretch). To change tempo and have ALL audio follow, use tempo_conform.",
                 Json{{"bpm", prop("number", "Tempo at the start, 20–999")},
                      {"points", points},
                      {"time_sigs", time_sigs}},
                 false),
       .handler = &tempo_warp<&tempo_set>});
  // In the description's example the ramp runs to the next point, so a glide over bars 9–12 has to
  // end at the start of bar 13: in 4/4 that is from beat 32 to beat 48.
  out.push_back(
      {.spec = entry(
           "tempo_point_set",
           "Add a tempo point or change one. Give a position (bar, or time in seconds) and bpm to add; give "
           "index (from tempo_get) to change that point's bpm, ramp or position. \"Speed up from 100 to 120 "
           "over bars 9–12\" = a point at bar 9 with bpm 100 ramp=true and a point at bar 13 with bpm 120.",
           position(Json{{"index", prop("integer", "Existing point to change (0 = the tempo at the start)")},
                         {"bpm", prop("number", "20–999")},
                         {"ramp", prop("boolean", "Glide to the next point instead of holding")}}),
           false),
       .handler = &tempo_warp<&tempo_point_set>});
  out.push_back({.spec = entry("tempo_point_remove",
                               "Remove a tempo point by index (from tempo_get) or position. The first point "
                               "(the starting tempo) cannot be removed.",
                               position(Json{{"index", prop("integer", "")}}), false),
                 .handler = &tempo_warp<&tempo_point_remove>});
  out.push_back({.spec = entry("time_sig_set",
                               "Change the time signature from a bar onward (bar 1 = the whole song's "
                               "signature). remove=true deletes the change at that bar.",
                               Json{{"bar", prop("integer", "Bar number from 1 (default 1)")},
                                    {"sig", Json{{"description", "[3,4] or \"6/8\""}}},
                                    {"remove", prop("boolean", "")}},
                               false),
                 .handler = &call<&time_sig_cmd>});
  out.push_back(
      {.spec =
           entry("tempo_detect",
                 "Listen for the beat: overall tempo, confidence (0–1), beat and downbeat times, and how "
                 "much the tempo drifts over time (a curve, and the spread in percent). Works on drums or a "
                 "full mix; give bpm_hint if the result is half or double what you expect. Changes nothing.",
                 listening(Json::object()), true),
       .handler = &call<&tempo_detect_cmd>,
       .renders = true});
  Json resolution = prop("string",
                         "beat (default): the grid follows every beat, with only as many tempo points as it "
                         "takes to stay within 2 ms; bar: one point per bar at most — smoother, exact on the "
                         "bar lines, beats inside a bar can be several ms off when the tempo moves");
  resolution["enum"] = {"beat", "bar"};
  out.push_back(
      {.spec = entry(
           "tempo_map_from_audio",
           "\"It wasn't played to a click — give me a grid\": builds a tempo map that follows the "
           "performance (from the drums or the full mix), so bars and beats line up with the playing. The "
           "audio is not changed or moved. MIDI clips and clips with follow_tempo move with the new grid. "
           "Returns how well the grid fits (ms off the detected beats). If the bar lines land on the wrong "
           "beat, call again with first_downbeat.",
           listening(Json{{"resolution", resolution},
                          {"first_downbeat", prop("number",
                                                  "Timeline time (seconds) of a beat that is the first beat "
                                                  "of a bar, if the detected bar lines are off")}}),
           false),
       .handler = &call<&cmd_tempo_map_from_audio>});
  Json mode = prop("string", "Force one stretch engine for every clip (default: auto per clip)");
  mode["enum"] = {"auto", "poly", "rhythmic", "mono"};
  out.push_back(
      {.spec =
           entry("tempo_conform",
                 "\"Make it steady\" / \"slow the whole song down to 92\": time-stretches every audio clip "
                 "(each with the engine that suits it: drums rhythmic, single lines mono, everything else "
                 "poly) so the song sits on ONE constant tempo, and sets the session to it. MIDI follows by "
                 "itself. If the session already has a tempo map (hand-made or from tempo_map_from_audio) "
                 "that map says how the performance moves; otherwise give `source` to have the drift "
                 "detected first, or just `bpm` to move a song that is already steady to a new tempo. "
                 "Without bpm the song keeps its average tempo. One undo step.",
                 listening(Json{{"bpm", prop("number", "Target tempo (default: the performance's average)")},
                                {"mode", mode}}),
                 false),
       .handler = &call<&cmd_tempo_conform>,
       .feature = &usage::counts_as<analytics::FeatureKind::TempoConform>});
  // The clip stretch and warp commands follow the tempo commands.
  commands::append(out, stretch::cmds::command_list());
  return out;
}

}  // namespace commands::tempo_cmds
