/*
 * Adds, moves, removes and quantizes the warp markers of an audio clip, lists its detected
 * attacks, and describes these five commands for the catalogue. An edit starts with clip_for_edit,
 * which yields the clip, its StretchState and the window of source audio. The handler changes that
 * state and passes it to apply_stretch; the handler's own refusals return before that call. Times
 * come in three kinds, and much of the arithmetic converts between them: source seconds (a
 * marker's src), destination seconds (its dst) and timeline seconds. The markers must stay sorted
 * by src, because they are named by index and limited by their neighbours.
 */
#include "engine/commands/warp_marker_cmds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/grid.h"
#include "engine/commands/strength_arg.h"
#include "engine/commands/stretch_road.h"
#include "engine/commands/warp_markers.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/stretch/time_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/tempo/warp_quantize.h"
#include "engine/util/json_number.h"

namespace stretch::markers {

namespace s = commands::support;
using commands::CmdResult;
using commands::Json;
using stretch::cmds::ClipStart;

namespace {

// Markers closer than this to each other, or to the window's edges, are one place.
constexpr double k_same_s = 0.002;

// The destination time at which the window begins, as the move computations use it.
double window_dst(const StretchState& st, Window window) { return dst_at(st, window.first); }

// Works in two stages: first it finds or creates a marker at a source moment without changing the
// sound, then, if the arguments name a destination, it moves that marker as marker_move would. A
// src_time wins over a time when both are given.
CmdResult marker_add(engine::EngineState& state, const Json& args) {
  auto go = stretch::cmds::clip_for_edit(state, args);
  if (!go) return util::fail(go.error());
  StretchState& st = go->source.state;
  const Window window = go->source.window;
  const model::Clip& clip = go->clip;
  double at = 0;
  if (auto src = commands::arg_f64(args, "src_time")) {
    at = *src;
  } else if (auto t = commands::arg_f64(args, "time")) {
    // src_at takes destination seconds, so the timeline time first loses the clip's start and
    // gains the view offset. With a clip starting at 10 s and a view offset of 0.5 s, timeline 12
    // s is destination 2.5 s.
    at = src_at(st, *t - clip.start + (clip.offset - stretch::cmds::view_base(st)));
  } else {
    return util::fail("give src_time (seconds into the source audio) or time (timeline seconds)");
  }
  // The snap acts on the source moment, before the edge and duplicate checks, so those judge the
  // place the marker will really take.
  if (commands::arg_str(args, "snap") == std::optional<std::string>("transient")) {
    auto found = stretch::cmds::source_transients(state, st, 1.0f);
    if (!found) return util::fail(found.error());
    auto near = nearest_transient(*found, at);
    if (!near) return util::fail("no transient within 60 ms of there; place it without snap");
    at = *near;
  }
  // Both sides are in source seconds. With a window of 1.0 to 5.0 s, 1.001 and 4.999 are refused,
  // since a marker there would count as the same place as the edge.
  if (at <= window.first + k_same_s || at >= window.second - k_same_s)
    return util::fail("that moment is outside the clip (or right on its edge)");

  // i equal to the size means "no marker here yet". A marker within 2 ms of the moment is reused
  // instead of doubled, and it keeps its own src.
  std::size_t i = st.markers.size();
  for (std::size_t k = 0; k < st.markers.size(); ++k) {
    if (std::abs(st.markers[k].src - at) < k_same_s) {
      i = k;
      break;
    }
  }
  if (i == st.markers.size()) {
    // The destination is read from the present map, so the new point lies on the line that is
    // already there and the clip sounds as before.
    st.markers.push_back({at, dst_at(st, at)});
    std::stable_sort(st.markers.begin(), st.markers.end(),
                     [](const WarpMarker& a, const WarpMarker& b) { return a.src < b.src; });
    // Sorting may have moved the new marker from the end. Its src was copied unchanged, so an
    // exact comparison finds it.
    for (std::size_t k = 0; k < st.markers.size(); ++k) {
      if (st.markers[k].src == at) i = k;
    }
  }
  // clean_anchors gives one anchor per marker it keeps plus the two ends of the clip. With 3
  // markers, 5 anchors mean none was dropped; fewer mean that some marker could not be kept.
  if (clean_anchors(st.markers, st.source_length, st.length).size() != st.markers.size() + 2)
    return util::fail("a marker there would sit too close to its neighbour (within 2 ms)");

  // The timeline time at which the marker plays now; nudge_ms counts from here.
  const double current = st.markers[i].dst + clip.start - window_dst(st, window);
  auto target = destination(state.project, args, current);
  if (!target) return util::fail(target.error());
  // An empty target means no destination was asked for, and the marker stays where it was put.
  // Pinning can insert a marker before this one, so the index it returns has to replace i before
  // the move.
  if (*target) {
    auto pinned = pin_if_asked(state, args, st, window, i);
    if (!pinned) return util::fail(pinned.error());
    i = *pinned;
    if (auto moved = move_marker(clip, st, window, i, **target); !moved) return util::fail(moved.error());
  }
  // Looks the marker up again by its source moment. A reused marker may lie a little off it (src
  // 1.500 for a request at 1.501); then nothing matches and i stands.
  std::size_t shown = i;
  for (std::size_t k = 0; k < st.markers.size(); ++k) {
    if (std::abs(st.markers[k].src - at) <= 1e-12) {
      shown = k;
      break;
    }
  }
  // Built before the next statement moves st away. The full list added later is read back from the
  // engine state instead, so it shows what was applied.
  Json record = marker_json(clip, st, window, shown);
  auto report = stretch::cmds::apply_stretch(state, go->id, std::move(st), window);
  if (!report) return report;
  (*report)["marker"] = std::move(record);
  (*report)["markers"] = markers_json(state, go->id);
  return report;
}

// Moves one marker to a destination, or a whole list by the same nudge. An array in `markers`
// takes the list path, and the single selectors and to / to_beat are then not looked at.
CmdResult marker_move(engine::EngineState& state, const Json& args) {
  auto go = stretch::cmds::clip_for_edit(state, args);
  if (!go) return util::fail(go.error());
  StretchState& st = go->source.state;
  const Window window = go->source.window;
  const model::Clip& clip = go->clip;
  // Turns destination seconds into timeline seconds. For a clip that starts at 8 s and whose
  // window begins at destination 0.5 s the shift is 7.5 s, so a marker with dst 2.0 plays at 9.5
  // s.
  const double shift = clip.start - window_dst(st, window);

  if (const Json* list = commands::arg_member(args, "markers"); list && list->is_array()) {
    auto nudge = commands::arg_f64(args, "nudge_ms");
    if (!nudge) return util::fail("with markers (several), give nudge_ms");
    std::vector<std::pair<std::size_t, double>> moves;
    for (const Json& e : *list) {
      // Each entry is wrapped as a `marker` argument so that select_marker applies its usual index
      // check. The targets come from positions before anything has moved, so the order of the list
      // does not alter them.
      auto i = select_marker(clip, st, Json{{"marker", e}});
      if (!i) return util::fail(i.error());
      moves.emplace_back(*i, st.markers[*i].dst + shift + *nudge / 1000.0);
    }
    // All the moves are settled together, since markers that move side by side would otherwise
    // block each other. The return value is the largest distance left to a target.
    const double miss = place_markers(clip, st, window, moves);
    // Half a millisecond is accepted as reached. Beyond that the whole group is refused, not just
    // the marker that got stuck: a miss of 0.0123 s is reported as 12.3 ms short.
    if (miss > 0.0005) {
      return util::fail(
          fmt::format("can't nudge that far: a marker would cross its neighbour or stretch the audio beside "
                      "it past 4× / under 0.25× ({:.1f} ms short)",
                      miss * 1000.0));
    }
    auto report = stretch::cmds::apply_stretch(state, go->id, std::move(st), window);
    if (!report) return report;
    (*report)["moved"] = list->size();
    (*report)["markers"] = markers_json(state, go->id);
    return report;
  }

  auto i = select_marker(clip, st, args);
  if (!i) return util::fail(i.error());
  // Serves twice: as the starting point of a nudge and as the reference for moved_ms.
  const double before = st.markers[*i].dst + shift;
  auto target = destination(state.project, args, before);
  if (!target) return util::fail(target.error());
  // Unlike marker_add, where a destination is optional, a move without one has nothing to do.
  if (!*target) return util::fail("give to (timeline time), to_beat or nudge_ms");
  // Pins go in only after the destination is known and before the move, because they decide which
  // neighbours limit and absorb the stretch. From here on the marker's index is *pinned, not *i.
  auto pinned = pin_if_asked(state, args, st, window, *i);
  if (!pinned) return util::fail(pinned.error());
  if (auto moved = move_marker(clip, st, window, *pinned, **target); !moved) return util::fail(moved.error());
  Json record = marker_json(clip, st, window, *pinned);
  // Read here because the record is moved into the report further down.
  const double now = record["time"].is_number() ? record["time"].get<double>() : 0.0;
  auto report = stretch::cmds::apply_stretch(state, go->id, std::move(st), window);
  if (!report) return report;
  (*report)["marker"] = std::move(record);
  (*report)["moved_ms"] = util::rounded((now - before) * 1000.0, 4);
  return report;
}

// Gathers markers from all three selectors, so one call may mix indexes, source times and timeline
// times. An entry that matches no marker refuses the whole call and nothing is removed.
CmdResult marker_remove(engine::EngineState& state, const Json& args) {
  auto go = stretch::cmds::clip_for_edit(state, args);
  if (!go) return util::fail(go.error());
  StretchState& st = go->source.state;
  std::vector<std::size_t> chosen;
  for (const char* key : {"markers", "src", "time"}) {
    const Json* list = commands::arg_member(args, key);
    // A selector that is missing or is not an array is passed over; a bare number under `src`
    // therefore selects nothing.
    if (list == nullptr || !list->is_array()) continue;
    // select_marker knows the index under the singular name, while `src` and `time` are spelled
    // the same in both places.
    const char* one = std::string_view(key) == "markers" ? "marker" : key;
    for (const Json& e : *list) {
      auto i = select_marker(go->clip, st, Json{{one, e}});
      if (!i) return util::fail(i.error());
      chosen.push_back(*i);
    }
  }
  if (chosen.empty()) return util::fail("say which markers: markers (indexes), src or time");
  // One marker can be named twice, say by index and by time, and must be erased once. Erasing from
  // the highest index down keeps the lower ones valid: 4, 1, 4 becomes 1, 4, then 4 goes first and
  // 1 after it.
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it)
    st.markers.erase(st.markers.begin() + static_cast<std::ptrdiff_t>(*it));
  auto report = stretch::cmds::apply_stretch(state, go->id, std::move(st), go->source.window);
  if (!report) return report;
  (*report)["removed"] = chosen.size();
  (*report)["markers"] = markers_json(state, go->id);
  return report;
}

// Turns the arguments into tempo::QuantizeArgs, lets the tempo code choose the moves, and reports
// how far off the grid the markers were before and after.
CmdResult quantize(engine::EngineState& state, const Json& args) {
  auto go = stretch::cmds::clip_for_edit(state, args);
  if (!go) return util::fail(go.error());
  StretchState& st = go->source.state;
  const Window window = go->source.window;
  auto unit = commands::unit_beats(commands::arg_str(args, "grid").value_or("1/16"));
  if (!unit) return util::fail(unit.error());
  tempo::QuantizeArgs q;
  q.range = window;
  // Bar lines are chosen by to_bars, and the beat length is then set to 0; any other unit is
  // passed as its length in beats.
  q.to_bars = unit->bar;
  q.grid = unit->bar ? 0.0 : unit->beats;
  q.strength = stretch::cmds::strength_arg(args);
  const Json* list = commands::arg_member(args, "markers");
  // Detected attacks have two uses, each with its own switch, and both are on by default. With a
  // marker list `pin` decides whether they hold the surrounding audio still; without one
  // `transients` decides whether they are quantized too.
  bool find_transients = true;
  if (list != nullptr && list->is_array()) {
    std::vector<std::size_t> picked;
    for (const Json& e : *list) {
      auto n = s::whole(e);
      // An entry that is not a whole number is skipped, whereas a whole number beyond the last
      // marker refuses the call.
      if (!n) continue;
      if (*n >= st.markers.size()) {
        return util::fail(
            fmt::format("no marker {}: this clip has {} (see clip_warp_get)", *n, st.markers.size()));
      }
      picked.push_back(static_cast<std::size_t>(*n));
    }
    q.markers = std::move(picked);
    find_transients = commands::arg_bool(args, "pin").value_or(true);
  } else {
    find_transients = commands::arg_bool(args, "transients").value_or(true);
  }
  // When this is skipped q.transients stays as constructed and the audio is not analysed.
  if (find_transients) {
    auto found = stretch::cmds::source_transients(state, st, 1.0f);
    if (!found) return util::fail(found.error());
    q.transients = std::move(*found);
  }
  // The quantizer receives the marker edits as callbacks, so it follows the same spacing and
  // stretch limits as the single-marker commands. Both change `working` in place and drop the
  // helper's return value: a marker that cannot reach its grid line stops at its limit instead of
  // failing the command, as it would in marker_move.
  tempo::QuantizeSteps steps;
  steps.pin_around = [](StretchState& working, const std::vector<double>& t, double lo, double hi,
                        double src) { pin_around(working, t, lo, hi, src); };
  steps.apply_moves = [](const model::Clip& c, StretchState& working, std::pair<double, double> w,
                         const std::vector<std::pair<std::size_t, double>>& moves) {
    place_markers(c, working, w, moves);
  };
  // The qualified name is needed: a plain `quantize` would find this two-argument command first.
  // st is edited through the call and applied below.
  const tempo::QuantizeResult result =
      stretch::markers::quantize(tempo::map_of(state.project), go->clip, st, q, steps);
  // Also keeps the divisions below away from zero.
  if (result.moved == 0)
    return util::fail("nothing to quantize: this clip has no warp markers or detected attacks there");
  auto report = stretch::cmds::apply_stretch(state, go->id, std::move(st), window);
  if (!report) return report;
  // before and after are sums in seconds over the moved markers, so dividing gives a mean. A sum
  // of 0.060 s over 4 markers is reported as 15 ms.
  const double n = static_cast<double>(result.moved);
  (*report)["moved"] = result.moved;
  (*report)["strength"] = q.strength;
  (*report)["mean_off_grid_ms_before"] = util::rounded(result.before / n * 1000.0, 4);
  (*report)["mean_off_grid_ms_after"] = util::rounded(result.after / n * 1000.0, 4);
  (*report)["markers"] = markers_json(state, go->id);
  return report;
}

// Takes the engine, not its state, and holds a read guard until it returns, because it changes
// nothing. The times it lists come from the present map, so they shift once markers are moved.
CmdResult transients(engine::Engine& engine, const Json& args) {
  const engine::ReadGuard state = engine.read_state();
  auto go = stretch::cmds::clip_for_reading(*state, args);
  if (!go) return util::fail(go.error());
  const StretchState& st = go->source.state;
  const auto [w0, w1] = go->source.window;
  auto found = stretch::cmds::source_transients(*state, st, stretch::cmds::sensitivity_arg(args));
  if (!found) return util::fail(found.error());
  // The view offset: destination d plays at clip.start + d - v. At start 10 s and v 0.5 s, an
  // attack at destination 2.5 s plays at 12 s.
  const double v = go->clip.offset - stretch::cmds::view_base(st);
  Json list = Json::array();
  for (double t : *found) {
    // Detection covers the whole source, so attacks outside the part the clip plays are left out;
    // one exactly on an edge is kept.
    if (t < w0 || t > w1) continue;
    // Five milliseconds is also the reach of select_marker for `src`, so an attack shown as marked
    // can be handed back as a source time to name its marker.
    const bool marked = std::any_of(st.markers.begin(), st.markers.end(),
                                    [&](const WarpMarker& m) { return std::abs(m.src - t) < 0.005; });
    list.push_back(Json{{"source", util::rounded(t, 4)},
                        {"time", util::rounded(go->clip.start + dst_at(st, t) - v, 4)},
                        {"marked", marked}});
  }
  Json out = Json::object();
  out["clip"] = go->id;
  out["count"] = list.size();
  out["transients"] = std::move(list);
  return out;
}

// `type` is a Json value and not a string, so that a parameter can also allow several types
// through an array of names.
Json typed(Json type, std::string_view description) {
  return Json{{"type", std::move(type)}, {"description", description}};
}
// Extends the record made by typed with the type of the array's elements.
Json list_of(std::string_view element, std::string_view description) {
  Json p = typed("array", description);
  p["items"] = Json{{"type", element}};
  return p;
}

}  // namespace

// Names, descriptions and defaults here are text for the caller; the handlers read the arguments
// themselves, so a change to one side has to be made on the other too.
commands::CommandList command_list() {
  using commands::schema_object;
  using stretch::cmds::warp_handler;
  const Json clip = typed("string", "Clip id.");
  const Json number_or_text = Json::array({"number", "string"});
  ::commands::CommandList out;

  Json snap = typed("string", "transient = place it exactly on the nearest attack");
  // destination ignores both of these values as grids, so with `to` the snap affects only the
  // source moment and not where the marker lands.
  snap["enum"] = Json::array({"none", "transient"});
  out.push_back(
      {.spec = schema_object(
           "clip_warp_marker_add",
           "Put a warp marker on one moment of an audio clip, without changing how it sounds; returns its "
           "index. Give src_time (seconds into the clip's source audio) or time (the timeline time that "
           "moment plays at now). snap=\"transient\" moves it onto the nearest detected attack (within 60 "
           "ms). Give to / to_beat as well to move it there in the same step. Markers are what stretch the "
           "audio: moving one stretches the audio between it and its neighbours and nothing else.",
           Json{{"clip", clip},
                {"src_time", typed("number", "Seconds into the clip's source audio")},
                {"time", typed("number", "Or: timeline time (seconds) of the moment")},
                {"snap", snap},
                {"to", typed(number_or_text, "Optional: also move it to this timeline time")},
                {"to_beat",
                 typed("number",
                       "Optional: also move it to this song beat (quarter notes from the song start)")},
                {"pin", typed("boolean",
                              "With to / to_beat: first pin the detected transients either side, so only the "
                              "audio between those two hits stretches")}},
           {"clip"}, false),
       .handler = &warp_handler<&marker_add>});
  // When several ways to name the marker are given, an index comes before src and src before time.
  // For the destination, to comes before to_beat and to_beat before nudge_ms.
  out.push_back(
      {.spec = schema_object(
           "clip_warp_marker_move",
           "Move one warp marker of an audio clip to a timeline time, a beat, or by a nudge (\"put the snare "
           "at 9.3 on the beat\": add a marker on it, then move it to_beat). Only the audio between this "
           "marker and its neighbouring markers is stretched; the neighbours stay exactly where they are. "
           "Refused (with the allowed range) when it would cross a neighbour or stretch a stretch of audio "
           "past 4× / 0.25×.",
           Json{
               {"clip", clip},
               {"marker", typed("integer", "Marker index as listed by clip_warp_get")},
               {"src", typed("number",
                             "Or: the marker's position in seconds into the clip's source audio (nearest "
                             "within 5 ms)")},
               {"time",
                typed("number",
                      "Or: the timeline time (seconds) where the marker plays now (nearest within 30 ms)")},
               {"to",
                typed(number_or_text,
                      "Timeline time to move it to: seconds, or bars as text (\"9.3\" = bar 9 beat 3)")},
               {"to_beat",
                typed(
                    "number",
                    "Or: song position in quarter-note beats from the start of the song (0 = bar 1 beat 1)")},
               {"nudge_ms", typed("number", "Or: move it by this many milliseconds (negative = earlier)")},
               {"markers",
                list_of("integer",
                        "Several marker indexes to nudge together by nudge_ms (instead of marker)")},
               {"snap", typed("string",
                              "Snap the destination to a grid: 1/4, 1/8, 1/16, 1/8T …, \"beat\" or \"bar\"")},
               {"pin", typed("boolean",
                             "First pin the detected transients either side with fixed markers, so only the "
                             "audio between those two hits stretches (default false: the stretch reaches to "
                             "the neighbouring markers)")}},
           {"clip"}, false),
       .handler = &warp_handler<&marker_move>});
  // All three selectors are lists here, unlike in the move command, even for a single marker.
  out.push_back(
      {.spec = schema_object("clip_warp_marker_remove",
                             "Remove warp markers from an audio clip (by index, source time or timeline "
                             "time). The audio between the remaining markers is stretched evenly again.",
                             Json{{"clip", clip},
                                  {"markers", list_of("integer", "Marker indexes")},
                                  {"src", list_of("number", "Or: source times of the markers")},
                                  {"time", list_of("number", "Or: timeline times of the markers")}},
                             {"clip"}, false),
       .handler = &warp_handler<&marker_remove>});
  // The defaults in this text (1/16, pin and transients on) are set inside quantize and must be
  // kept equal to it.
  out.push_back(
      {.spec = schema_object(
           "clip_warp_quantize",
           "Quantize an audio clip's warp markers to the grid: each marker moves toward its nearest grid "
           "line by `strength` and the audio between stretches. With `markers` only those move (the rest, "
           "and every unmarked transient, stay put). With `markers`, the detected hits either side of each "
           "are pinned first (pin=false to skip), so no other hit moves. Without it every marker moves, and "
           "detected transients that have no marker get one first. Use clip_warp_transients or "
           "clip_warp_auto to see or mark the hits.",
           Json{{"clip", clip},
                {"markers",
                 list_of("integer",
                         "Indexes of the markers to quantize (default: all, plus unmarked transients)")},
                {"grid", typed("string", "1/4, 1/8, 1/16 (default), 1/32, 1/8T, 1/16T, \"beat\" or \"bar\"")},
                {"strength",
                 typed("number", "0–1 (or 0–100 as a percentage): how far toward the grid; default 1")},
                {"transients",
                 typed("boolean",
                       "With no markers given: also mark and move detected transients (default true)")},
                {"pin", typed("boolean",
                              "With markers given: first pin the detected transients either side of each "
                              "one, so no other hit moves (default true)")}},
           {"clip"}, false),
       .handler = &warp_handler<&quantize>});
  // Goes through commands::call because its handler takes the engine and locks it for reading; the
  // four edits go through warp_handler, which gives them a state they may change.
  out.push_back({.spec = schema_object(
                     "clip_warp_transients",
                     "List the attacks detected in an audio clip: for each, its position in the source audio "
                     "and the timeline time it plays at now, and whether a warp marker already sits on it. "
                     "These are the places clip_warp_marker_add snap=\"transient\" picks from.",
                     Json{{"clip", clip},
                          {"sensitivity", typed("number", "0.3–3, default 1; higher finds softer attacks")}},
                     {"clip"}, true),
                 .handler = &commands::call<&transients>});
  return out;
}

}  // namespace stretch::markers
