/*
 * Reads and edits the project's meter map, and lists the timeline commands, loop and click ones
 * included, with their schemas and handlers. The song's own signature sits in the project's
 * time_sig and later changes in a separate list, so each edit treats bar 1 as its own case. Users
 * count bars from 1 while the stored changes and the tempo map count from 0; arguments stay
 * 1-based until they are stored or looked up. A meter edit checks its arguments, changes the
 * record, normalizes it and then answers from a freshly built map. The edit steps take a bare
 * project, and a small template wraps them into engine edits.
 */
#include "engine/commands/timeline_cmds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/click_track_cmds.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/loop_cmds.h"
#include "engine/commands/tempo_args.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"

namespace commands::timeline_cmds {

namespace {

// Takes 64-bit numbers so that an error message shows a refused value as it was given.
std::string sig_text(std::uint64_t num, std::uint64_t den) {
  return std::to_string(num) + "/" + std::to_string(den);
}

// A missing argument counts as not whole, which lets meter_set tell "both given" from "only one
// given".
bool is_int(const Json* v) { return v != nullptr && commands::support::whole(*v).has_value(); }

}  // namespace

util::Result<tempo::Sig> parse_meter(const Json& value) {
  const std::string shape = "a meter looks like \"17/8\" or [17, 8]";
  // A pair is range-checked as given, so that a number past 32 bits is refused, not wrapped.
  std::uint64_t top = 0, bottom = 0;
  // An array must be exactly two whole numbers. Any other JSON value goes to sig_pair, and both
  // ways end in the same range checks below.
  if (value.is_array()) {
    if (value.size() != 2) return util::fail(shape);
    const auto a = commands::support::whole(value[0]);
    const auto b = commands::support::whole(value[1]);
    if (!a || !b) return util::fail(shape);
    top = *a;
    bottom = *b;
  } else {
    const auto pair = commands::tempo_cmds::sig_pair(value);
    if (!pair) return util::fail(shape);
    top = pair->first;
    bottom = pair->second;
  }
  // A top of 0 would give a bar of no length, so 0/4 is refused along with 33/4.
  if (top < 1 || top > 32) return util::fail(sig_text(top, bottom) + ": the top number must be 1 to 32");
  // The beat note must be a power of two up to 32: 7/8 passes, 7/6 does not.
  if (bottom != 1 && bottom != 2 && bottom != 4 && bottom != 8 && bottom != 16 && bottom != 32) {
    return util::fail(sig_text(top, bottom) + ": the bottom number must be 1, 2, 4, 8, 16 or 32");
  }
  // Both numbers are at most 32 by now, so the casts lose nothing.
  return tempo::Sig{static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(bottom)};
}

// Keeps three outcomes apart: a failure for a malformed bar, an empty optional for a missing or
// null one, and a number from 1. The caller decides what empty means: meter_set takes bar 1,
// meter_remove refuses, meter_get leaves out the bar's details.
util::Result<std::optional<std::uint32_t>> bar_arg(const Json& args, std::string_view key) {
  const Json* v = commands::arg_member(args, key);
  if (v == nullptr || v->is_null()) return std::optional<std::uint32_t>();
  const std::string bad = std::string(key) + " is a bar number from 1";
  double bar = 0;
  if (v->is_number()) {
    bar = v->get<double>();
  } else if (v->is_string()) {
    // Text may carry the word and a sign: "bar 9", "bar9" and "+9" all read as 9.
    std::string_view s = util::trim_ascii(v->get_ref<const std::string&>());
    while (s.substr(0, 3) == "bar") s = util::trim_ascii(s.substr(3));
    // std::from_chars does not accept a leading plus, so it is removed by hand.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    // A decimal number only: "nan" and "inf" are words, not bars.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), bar);
    // The number must use up the whole text, so "9x" or "9-17" is refused and not read as 9.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(bar))
      return util::fail(bad);
  } else {
    return util::fail(bad);
  }
  // Written as a negation so that NaN fails too; "bar < 1" would let it through.
  if (!(bar >= 1)) return util::fail("bars count from 1");
  // A fraction falls back to the bar it lies in, so 9.7 gives 9. The cap comes before the cast
  // because converting a double beyond the 32-bit range is undefined.
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(
      std::min(std::floor(bar), double(std::numeric_limits<std::uint32_t>::max()))));
}

// Works from the map's segments and not from the stored list, so bar 1's signature and the later
// changes come out as rows of one kind. The get, set and remove commands all answer with this.
Json meters_json(const model::Project& project) {
  const tempo::TempoMap map = tempo::map_of(project);
  Json meters = Json::array();
  for (const tempo::SigSeg& g : map.sig_segments()) {
    // Segment bars count from 0, hence the + 1. A 7/8 bar is 7 * 4.0 / 8 = 3.5 quarter notes long.
    meters.push_back(Json{{"bar", g.bar + 1},
                          {"sig", sig_text(g.num, g.den)},
                          {"num", g.num},
                          {"den", g.den},
                          {"time", util::rounded(map.beat_to_sec(g.beat), 3)},
                          {"qn", util::rounded(g.beat, 3)},
                          {"bar_quarter_notes", util::rounded(g.num * 4.0 / g.den, 3)}});
  }
  // The first segment is the song's own signature and not a change, so one is taken off. This
  // relies on the map having at least one segment.
  const auto changes = map.sig_segments().size() - 1;
  return Json{{"meters", std::move(meters)}, {"changes", changes}};
}

// Expects a bar counted from 0 and reports it from 1. The length is the time between this bar's
// start and the next one's, so tempo changes inside the bar are included: a 7/8 bar at a steady
// 120 bpm has 3.5 quarters of 0.5 s, or 1.75 s.
Json bar_json(const tempo::TempoMap& map, std::int64_t bar) {
  const double b = map.bar_to_beat(bar);
  const auto [num, den] = map.sig_at_beat(b);
  const double t0 = map.beat_to_sec(b);
  const double t1 = map.beat_to_sec(map.bar_to_beat(bar + 1));
  return Json{{"bar", bar + 1},   {"sig", sig_text(num, den)},     {"beats", num},
              {"beat_note", den}, {"start", util::rounded(t0, 3)}, {"length_s", util::rounded(t1 - t0, 3)}};
}

// Sets a meter at a bar, or moves an existing change there when "from" is given. Everything that
// can be refused is refused before the project changes: once a moved change has been dropped, the
// meter is known and no later step can fail.
CmdResult meter_set(model::Project& project, const Json& args) {
  auto bar_r = bar_arg(args, "bar");
  if (!bar_r) return util::fail(bar_r.error());
  const std::uint32_t bar = bar_r->value_or(1);

  std::optional<tempo::Sig> meter;
  // "sig" wins over "meter", and either one wins over "num" and "den", which are not even looked
  // at then.
  if (args.is_object()) {
    const Json* given = nullptr;
    if (args.contains("sig")) {
      given = &args["sig"];
    } else if (args.contains("meter")) {
      given = &args["meter"];
    }
    if (given != nullptr) {
      auto m = parse_meter(*given);
      if (!m) return util::fail(m.error());
      meter = *m;
    } else {
      const Json* num = commands::arg_member(args, "num");
      const Json* den = commands::arg_member(args, "den");
      // The pair is handed on as an array, so it meets the same limits as a meter given in one
      // piece.
      if (is_int(num) && is_int(den)) {
        auto m = parse_meter(Json::array({*num, *den}));
        if (!m) return util::fail(m.error());
        meter = *m;
      } else if (is_int(num) || is_int(den)) {
        // One number alone is refused, because filling in the other from the current meter would
        // be a guess.
        return util::fail("give num and den together, or sig like \"17/8\"");
      }
    }
  }

  auto from_r = bar_arg(args, "from");
  if (!from_r) return util::fail(from_r.error());
  if (const auto from = *from_r) {
    // Bar 1's signature is not in the change list, so there is nothing to move away. "from" 1 with
    // bar 1 passes and acts as a plain set, which still needs a meter.
    if (*from == 1) {
      if (bar != 1) return util::fail("bar 1's meter cannot move; set a change at another bar instead");
    } else {
      auto& sigs = project.tempo.sigs;
      // Stored bars count from 0, so the change users see at bar 9 is kept as 8. drop_sig_at_bar
      // below is given the user's number instead.
      auto it = std::find_if(sigs.begin(), sigs.end(),
                             [&](const tempo::SigPoint& s) { return s.bar == *from - 1; });
      if (it == sigs.end()) return util::fail("there is no meter change at bar " + std::to_string(*from));
      // The signature is copied out first, because dropping the entry invalidates the iterator.
      const tempo::Sig moved = it->sig;
      tempo::drop_sig_at_bar(sigs, *from);
      // A meter given along with "from" replaces the moved one; otherwise the change keeps its
      // own.
      if (!meter) meter = moved;
    }
  }
  if (!meter) return util::fail("give the meter: sig \"17/8\", or num and den");
  if (bar == 1) {
    // Bar 1 overwrites the song's own signature and leaves the list of later changes alone.
    project.time_sig = *meter;
  } else {
    // Any change already at the target bar goes first, so the bar does not end up with two
    // entries. Bar 25 is then stored as 24.
    tempo::drop_sig_at_bar(project.tempo.sigs, bar);
    project.tempo.sigs.push_back(tempo::SigPoint{*meter, bar - 1});
  }
  // Has to run before the answer is built, so that the reply describes the record as it is kept.
  tempo::normalize(project);
  Json r = meters_json(project);
  // Adds the details of the bar just set, converted to the map's count from 0.
  r["at"] = bar_json(tempo::map_of(project), static_cast<std::int64_t>(bar) - 1);
  return r;
}

// "all" is looked at first and makes "bar" irrelevant. It clears only the later changes; the
// song's own signature stays.
CmdResult meter_remove(model::Project& project, const Json& args) {
  if (commands::arg_bool(args, "all") == true) {
    project.tempo.sigs.clear();
  } else {
    auto bar_r = bar_arg(args, "bar");
    if (!bar_r) return util::fail(bar_r.error());
    if (!*bar_r) return util::fail("give the bar of the change to remove");
    const std::uint32_t bar = **bar_r;
    if (bar == 1) return util::fail("bar 1 always has a meter: set it with meter_set bar 1 instead");
    // The sizes before and after tell whether a change was there. If the list did not shrink, the
    // command fails and does not report an empty removal as done.
    const std::size_t before = project.tempo.sigs.size();
    tempo::drop_sig_at_bar(project.tempo.sigs, bar);
    if (project.tempo.sigs.size() == before) {
      return util::fail("there is no meter change at bar " + std::to_string(bar));
    }
  }
  tempo::normalize(project);
  return meters_json(project);
}

// True only for a "kind" that is text and reads "click" in any letter case. Missing arguments or a
// kind of another type give false without throwing.
bool adds_click(const Json& args) {
  return args.is_object() && args.contains("kind") && args["kind"].is_string() &&
         util::ascii_lower(args["kind"].get_ref<const std::string&>()) == "click";
}

// Wraps the project-level step in an engine edit, which gives it the shape the command table
// needs.
CmdResult add_click_track(engine::Engine& engine, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& st) { return click_track_add(st.project, args); });
}

namespace {

// The read guard lives until the answer is complete, so the meter list and the bar's details
// describe the same state.
CmdResult meter_get(engine::Engine& engine, const Json& args) {
  const engine::ReadGuard state = engine.read_state();
  Json r = meters_json(state->project);
  auto bar = bar_arg(args, "bar");
  if (!bar) return util::fail(bar.error());
  if (*bar) r["at"] = bar_json(tempo::map_of(state->project), static_cast<std::int64_t>(**bar) - 1);
  return r;
}

// A change to the project's timeline record, one undo step.
template <CmdResult (*Fn)(model::Project&, const Json&)>
CmdResult timeline_edit(engine::Engine& engine, std::string_view, const Json& args) {
  // The step is a template argument, so each use becomes a plain function with the handler
  // signature and needs no captured state. The command name is ignored, and the step's own result,
  // failure included, is what edit receives.
  return commands::edit(engine, [&](engine::EngineState& st) { return Fn(st.project, args); });
}

}  // namespace

// Pairs each command's schema with its handler. Steps that take only a project go through
// timeline_edit, while handlers that take the engine go through call and look after their own
// access to it. A new step that changes the project must use one of these two ways to reach it.
commands::CommandList command_list() {
  using commands::call;
  using commands::schema_object;
  using commands::schema_prop;
  auto prop = [](std::string_view type, std::string_view d) { return schema_prop(type, d); };
  // Leaves out the type for an argument that accepts more than one, such as "sig", which may be
  // text or an array.
  auto untyped = [](std::string_view d) { return Json{{"description", d}}; };
  auto with = [](Json p, const char* key, Json v) {
    p[key] = std::move(v);
    return p;
  };
  ::commands::CommandList out;
  out.push_back(
      {.spec = schema_object("meter_get",
                             "The meter map: the song's signature at bar 1 and every signature change after "
                             "it (bar, meter, the time and quarter note where it starts, how long its bars "
                             "are). With `bar` also that bar's meter, start time and length. Bars always "
                             "count from 1 and follow every change (a 17/8 bar is 8.5 quarter notes).",
                             Json{{"bar", prop("integer", "A bar to describe (from 1)")}}, {}, true),
       .handler = &call<&meter_get>});
  // meter_set's "from" is the bar the change starts at.
  out.push_back(
      {.spec = schema_object(
           "meter_set",
           "Set the meter from a bar onward: any meter, e.g. 17/8, 7/8, 5/4, 3/4 (\"bar 9 is 7/8\", \"go to "
           "17/8 at bar 25\"). Bar 1 sets the song's own signature. The change lasts until the next change; "
           "to make one odd bar, also set the meter back at the bar after it. `from` moves an existing "
           "change to `bar` (keeping its meter unless sig is given). Nothing moves in time: clips, "
           "automation and markers stay where they are, and the ruler, grid, snap, click, bar numbers, "
           "quantize and pattern sync follow the new bars. One undo step.",
           Json{{"bar", prop("integer", "Bar from 1 where the meter starts (default 1)")},
                {"sig", untyped("Meter: \"17/8\", \"7/8\", [5, 4]. Top 1-32, bottom 1, 2, 4, 8, 16 or 32")},
                {"num", prop("integer", "Or: beats per bar, 1-32")},
                {"den", prop("integer", "Or: the beat note, 1, 2, 4, 8, 16 or 32")},
                {"from", prop("integer", "Move the change that is at this bar to `bar`")}},
           {}, false),
       .handler = &timeline_edit<&meter_set>,
       .from_is_time = false});
  // The handler needs one of the two arguments: "all" works without a bar, and a call with neither
  // is refused there.
  out.push_back({.spec = schema_object("meter_remove",
                                       "Remove the meter change at a bar (the meter before it carries on). "
                                       "`all`: remove every change, keeping the song's own signature.",
                                       Json{{"bar", prop("integer", "Bar from 1 with a change (not 1)")},
                                            {"all", prop("boolean", "")}},
                                       {}, false),
                 .handler = &timeline_edit<&meter_remove>});
  // The end bar is not part of the loop: "9-17" covers the eight bars 9 to 16.
  out.push_back(
      {.spec = schema_object(
           "loop_set",
           "Set the loop range (and turn it on unless enabled=false). start/end take seconds or bars (\"9\", "
           "\"17\"); or `bars`: \"9-17\" loops bar 9 up to the start of bar 17. `clip`: loop a clip, "
           "`clips`: the span of several. One undo step.",
           Json{{"start", prop("string", "Seconds (number) or a bar (\"9\")")},
                {"end", prop("string", "Seconds or a bar")},
                {"bars", prop("string", "\"9-17\": from the start of bar 9 to the start of bar 17")},
                {"clip", prop("string", "Loop this clip")},
                {"clips",
                 with(prop("array", "Loop the span of these clips"), "items", Json{{"type", "string"}})},
                {"enabled", prop("boolean", "Default true")}},
           {}, false),
       .handler = &timeline_edit<&loop_set>});
  // Uses call and not timeline_edit, so no edit is opened for it here; loop_nudge receives the
  // engine itself.
  out.push_back(
      {.spec = schema_object(
           "loop_nudge",
           "Move the loop range, or one of its edges, by whole bars (following meter changes): bars +1 moves "
           "it a bar later. edge start / end lengthens or shortens it from that side. One undo step.",
           Json{{"bars", prop("integer", "Bars to move, negative = earlier (default 1)")},
                {"edge", with(prop("string", "Default both (the whole loop)"), "enum",
                              Json{"both", "start", "end"})}},
           {}, false),
       .handler = &call<&loop_nudge>});
  // Runs through add_click_track above, since click_track_add itself takes a project and not the
  // engine.
  out.push_back(
      {.spec = schema_object(
           "click_track_add",
           "Add a click track: the metronome as a track of its own, following the tempo and meter maps, with "
           "its own fader, mute, solo, inserts and output. Its output defaults to \"monitor\" (heard, but "
           "never in the mix, a bounce or an export); \"out 3-4\" sends it to a separate pair of hardware "
           "outputs (a drummer's headphones); \"master\" puts it in the mix. Solo-safe while it is "
           "monitor-only.",
           Json{{"name", prop("string", "Default \"Click\"")},
                {"sound", prop("string", "beep (default), wood, tick or bell")},
                {"subdivision", prop("integer", "1 beats (default), 2, 3 or 4 clicks per beat")},
                {"accent", prop("boolean", "Accent the first beat of each bar (default true)")},
                {"output",
                 prop("string",
                      "\"monitor\" (default), \"out 3-4\", \"out 5-6\", \"out 7-8\", \"master\" or a bus")}},
           {}, false),
       .handler = &call<&add_click_track>});
  // The handler is the project-level step, so timeline_edit supplies the edit around it.
  out.push_back(
      {.spec = schema_object(
           "click_set",
           "Change a click track: sound (beep, wood, tick, bell), accent on/off and how much (accent_db), "
           "subdivision, level_db, and output (\"monitor\", \"out 3-4\", \"master\" ...). Without `track` it "
           "changes the first click track. Its fader, mute and solo are track_set like any track. One undo "
           "step.",
           Json{{"track", prop("string", "Click track id or name (default: the first)")},
                {"sound", prop("string", "beep, wood, tick, bell (or 0-3)")},
                {"accent", prop("boolean", "")},
                {"accent_db", prop("number", "0-12")},
                {"subdivision", prop("integer", "1-4")},
                {"level_db", prop("number", "-36 to 6")},
                {"output",
                 prop("string", "\"monitor\", \"out 3-4\", \"out 5-6\", \"out 7-8\", \"master\" or a bus")}},
           {}, false),
       .handler = &timeline_edit<&click_set_step>});
  // The one entry marked as rendering. It goes through call, so this table wraps no edit around
  // the whole bounce.
  out.push_back({.spec = schema_object(
                     "click_bounce",
                     "Print a click track to audio (\"bounce the click\", \"give me a click stem\"): renders "
                     "it through its inserts and fader, sample-accurate to the tempo and meter maps, into a "
                     "new audio clip on a new audio track named \"Click\" right under it. The file goes in "
                     "the project's audio pool. The new track keeps the click's output (monitor-only by "
                     "default) and the click track is muted so it does not double. Range: start/end (seconds "
                     "or bars), default from the start of the song to the end of the last bar with anything "
                     "in it (or the loop end, whichever is later). One undo step.",
                     Json{{"track", prop("string", "Click track (default: the first)")},
                          {"start", prop("string", "Seconds or a bar")},
                          {"end", prop("string", "Seconds or a bar")},
                          {"mute_source", prop("boolean", "Mute the click track afterwards (default true)")},
                          {"name", prop("string", "Default \"Click\"")}},
                     {}, false),
                 .handler = &call<&click_bounce>,
                 .renders = true});
  return out;
}

}  // namespace commands::timeline_cmds
