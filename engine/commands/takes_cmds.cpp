// The take commands' records: each handler under the engine lock, the edits as one undo step.

#include "engine/commands/takes_cmds.h"

#include <nlohmann/json.hpp>

#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/takes_handlers.h"
#include "engine/commands/takes_score_cmd.h"
#include "engine/engine/engine.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/usage/command_use.h"

namespace takes::commands {

namespace {

using StateFn = CmdResult (*)(engine::EngineState&, const Json&);
using MappedFn = CmdResult (*)(engine::EngineState&, const Json&, const tempo::TempoMap&);

// Fn is a template argument, so each command gets its own instantiation whose address fits the
// handler slot, with nothing to store per command. `auto` accepts a function of another exact
// signature than StateFn, as long as it can be called with the state and the arguments. Commands
// bound through here are marked read_only in their specs.
template <auto Fn>
CmdResult take_read(engine::Engine& engine, std::string_view, const Json& args) {
  // Held in a named local, so it is destroyed after the return value is built: Fn runs from start
  // to end under the guard. A result must therefore own its data, since a reference into the state
  // would outlive the guard.
  const engine::ReadGuard state = engine.read_state();
  return Fn(*state, args);
}

// For edits that need no tempo map: flatten, rename and set. StateFn fixes the signature, so a
// handler that also wants a map fails to compile here and has to go through take_timed_edit.
template <StateFn Fn>
CmdResult take_edit(engine::Engine& engine, std::string_view, const Json& args) {
  // The state comes in through the callback's parameter, so Fn touches the project just while
  // `edit` runs it. `args` is captured by reference, which holds only because the callback is run
  // before this call returns; it must not be kept for later.
  return ::commands::edit(engine, [&](engine::EngineState& state) -> CmdResult { return Fn(state, args); });
}

// An edit reading times against the project's tempo map as it stands under the lock.
template <MappedFn Fn>
CmdResult take_timed_edit(engine::Engine& engine, std::string_view, const Json& args) {
  return ::commands::edit(engine, [&](engine::EngineState& state) -> CmdResult {
    // Built inside the callback, because building it before `edit` would read the project without
    // the lock and could pair an old map with a newer project. The map is a local of the callback:
    // Fn may use it during the call but must not keep a reference to it. It is not rebuilt if Fn
    // changes the project.
    const tempo::TempoMap map = tempo::map_of(state.project);
    return Fn(state, args, map);
  });
}

}  // namespace

namespace {

::commands::CmdSpec cmd_spec(const char* name, const char* description, Json properties,
                             std::vector<std::string> required, bool read_only) {
  // Wraps the properties in a JSON Schema object. With additionalProperties false, an argument
  // missing from `properties` is invalid under the schema, so a handler that starts reading a new
  // argument needs it listed here too. An empty `required` becomes an empty array. `read_only` is
  // passed by hand and nothing ties it to the handler wrapper: keep true with take_read, and false
  // with the two edit wrappers.
  return ::commands::CmdSpec{name, description,
                             Json{{"type", "object"},
                                  {"properties", std::move(properties)},
                                  {"required", std::move(required)},
                                  {"additionalProperties", false}},
                             read_only};
}

// Shared by group_props and the two scoring commands, so the rule for finding a group reads the
// same in each. takes_list and take_add have their own wording, because their target may be
// omitted or may be a plain clip.
constexpr const char* k_target_text =
    "The take group: its clip id, or the track id/name it is on (with several groups on the track, the one "
    "under `at`, else the first).";
constexpr const char* k_at_text = "Timeline seconds, to pick among several take groups on one track.";
constexpr const char* k_take_text = "Take number (1 = first lane), or its name or id.";

// Returns a fresh object on each call, so a caller can add or replace keys without changing
// another command's schema. Nothing is marked required here; each cmd_spec call names that itself.
Json group_props() {
  return Json{{"target", ::commands::schema_prop("string", k_target_text)},
              {"at", ::commands::schema_prop("number", k_at_text)}};
}
Json with_take(Json p) {
  // Has no "type" on purpose: a take may be given as a number (1) or as a string (its name or id),
  // and a single type would rule out one of them.
  p["take"] = Json{{"description", k_take_text}};
  return p;
}

// The arguments takes_score and takes_comp_auto have in common, so weights and grid tried with the
// first can be passed to the second unchanged. Defaults are stated in the descriptions, not as
// schema values, so a changed default has to be changed in this text as well.
Json score_properties(const char* target_text, const char* at_text, Json extra) {
  Json p{{"target", ::commands::schema_prop("string", target_text)},
         {"at", ::commands::schema_prop("number", at_text)},
         {"material", Json{{"type", "string"},
                           {"enum", {"vocal", "instrument", "bass", "drums"}},
                           {"description",
                            "What is on the takes; sets the default weights (vocal: pitch first; bass and "
                            "drums: timing first, drums ignore pitch). Default: from the track name, else "
                            "from how pitched the audio is."}}},
         {"pitch", ::commands::schema_prop(
                       "number", "Weight of pitch accuracy, 0–2 (overrides the material's default).")},
         {"timing", ::commands::schema_prop("number", "Weight of timing, 0–2.")},
         {"consistency",
          ::commands::schema_prop("number", "Weight of level consistency against the other takes, 0–2.")},
         {"grid", ::commands::schema_prop("string", "Timing grid, e.g. 1/16 (default), 1/8, 1/8T.")}};
  // Runs last, so a key in `extra` replaces a common one of the same name. takes_score passes an
  // empty object and adds nothing; takes_comp_auto adds four keys: start, end, stay and
  // crossfade_ms.
  for (auto& [k, v] : extra.items()) p[k] = v;
  return p;
}

}  // namespace

::commands::CommandList command_list() {
  ::commands::CommandList out;
  // The empty `required` list lets the command be called with no arguments, which asks for every
  // group in the project.
  out.push_back(
      {.spec = cmd_spec(
           "takes_list",
           "List take groups: for each, its takes (number, name, colour, rating, where it has material, how "
           "much of the comp it supplies), the comp as segments (time range → take, crossfade at each "
           "boundary), and whether it is flattened or a take is soloed. A take group is what loop recording "
           "or takes_from_clips makes: several passes over the same stretch plus the comp that plays. Omit "
           "target for every group in the project.",
           Json{{"target", ::commands::schema_prop("string", "Clip id or track id/name. Omit for all.")}}, {},
           true),
       .handler = &take_read<&cmd_list>});
  // Scoring changes nothing in the project, so it goes through the read guard, which is held for
  // the whole analysis.
  out.push_back({.spec = cmd_spec(
                     "takes_score",
                     "Listen to every take phrase by phrase and score it (0–100) with reasons: pitch on "
                     "sustained notes against the song key and against what the takes agree was meant (cents "
                     "flat/sharp, wrong notes), timing against the other takes and the grid (ms early/late), "
                     "level against the other takes, and defects (a dropped or cut-off word, pops, clipping, "
                     "a noisy pass). Phrases are split at the gaps the takes share (bar lines for material "
                     "with no gaps). Use it to answer \"which take is best\" (see `ranking`) and before "
                     "choosing takes by hand; takes_comp_auto runs the same analysis and builds the comp.",
                     score_properties(k_target_text, k_at_text, Json::object()), {"target"}, true),
                 .handler = &take_read<&score_report>});
  // Goes through the timed edit, since start and end are timeline seconds and the comp is changed.
  // This is the one entry that sets `.feature`; the others leave it at its default. Just `target`
  // is required, so without start and end the whole comp is redone.
  out.push_back(
      {.spec = cmd_spec(
           "takes_comp_auto",
           "Build the comp automatically (\"comp the vocal\"): scores every take phrase by phrase (as "
           "takes_score), picks the best take for each phrase while staying on one take wherever the scores "
           "are close, puts each boundary in the gap between phrases with a crossfade, and returns what it "
           "chose and why. Nothing is destroyed: every take stays whole and the comp can be changed "
           "afterwards with takes_comp_set. Give start/end to redo only a section and leave the rest of the "
           "comp alone.",
           score_properties(
               k_target_text, k_at_text,
               Json{
                   {"start", ::commands::schema_prop("number", "Only phrases from here (timeline seconds).")},
                   {"end", ::commands::schema_prop("number", "Only phrases up to here.")},
                   {"stay", ::commands::schema_prop(
                                "number",
                                "0–1: how strongly to stay on one take. 0 = always the top score per phrase, "
                                "0.2 default, 0.6 = \"keep it mostly on one take\" (leaves only for a clear "
                                "defect), 1 = leaves only for something badly wrong.")},
                   {"crossfade_ms", ::commands::schema_prop("number",
                                                            "Crossfade at each boundary (default: up to 40 "
                                                            "ms in a gap, 8 ms on a bar-line cut).")}}),
           {"target"}, false),
       .handler = &take_timed_edit<&cmd_comp_auto>,
       .feature = &usage::counts_as<analytics::FeatureKind::CompAuto>});
  {
    // Schema of one segment. Only `take` is required, since JSON needs either a phrase or a
    // start/end and that choice is stated in words: a segment with a take alone passes the schema
    // and is left to the handler. Unlike the objects cmd_spec builds, this one does not forbid
    // extra keys.
    Json item{{"type", "object"},
              {"properties",
               {{"take", {{"description", k_take_text}}},
                {"phrase", ::commands::schema_prop("integer", "Phrase number from takes_score")},
                {"start", ::commands::schema_prop("number", "Timeline seconds")},
                {"end", ::commands::schema_prop("number", "Timeline seconds")}}},
              {"required", {"take"}}};
    Json p = group_props();
    // `item` is moved from here and must not be read afterwards; the enclosing block keeps it and
    // `p` from being reused by later entries.
    p["segments"] = Json{{"type", "array"}, {"items", std::move(item)}};
    p["crossfade_ms"] = ::commands::schema_prop("number", "Crossfade at the new boundaries (default 10).");
    // The default depends on how the segments are given, so it can't be one fixed value: by this
    // text, take 3 from 40 to 55 s snaps to gaps, while take 2 for phrase 2 stays put.
    p["snap"] = Json{{"type", "string"},
                     {"enum", {"none", "gap", "zero"}},
                     {"description",
                      "gap = move each new boundary to the middle of the nearest gap between phrases (within "
                      "0.6 s); zero = to the nearest quiet zero crossing (within 6 ms). Default: gap when "
                      "start/end are given, none for phrases (they already end in gaps)."}};
    // Order in `segments` matters, as later ones paint over earlier ones: take 2 on 10–20 s
    // followed by take 3 on 15–18 s leaves take 2 on 10–15 and 18–20, before any snapping.
    out.push_back(
        {.spec = cmd_spec(
             "takes_comp_set",
             "Set parts of the comp by hand: each segment gives a take and either a phrase number (from "
             "takes_score; \"use take 2 for the second line\" = phrase 2) or a start/end in timeline seconds "
             "(\"she nailed the last chorus on the third pass\" = that range, take 3). Segments are painted "
             "onto the existing comp in order; everything else stays. Boundaries get a crossfade and can be "
             "snapped to the nearest shared gap between phrases or to a zero crossing.",
             std::move(p), {"target", "segments"}, false),
         .handler = &take_timed_edit<&cmd_comp_set>});
  }
  {
    Json p = group_props();
    // Boundary k lies between segments k and k+1, so a comp of three segments has boundaries 1 and
    // 2. `index` and `near` are two ways to pick the same thing; neither is required by the
    // schema.
    p["index"] = ::commands::schema_prop("integer", "Boundary number, from 1");
    p["near"] = ::commands::schema_prop("number", "Timeline seconds: the boundary nearest this");
    p["time"] = ::commands::schema_prop("number", "New position, timeline seconds");
    // The range is given in words, with no minimum or maximum in the schema, so a value outside it
    // still passes the schema.
    p["crossfade_ms"] = ::commands::schema_prop("number", "New crossfade length, 0–500");
    p["snap"] = Json{{"type", "string"},
                     {"enum", {"none", "zero"}},
                     {"description", "zero = settle on the nearest quiet zero crossing. Default none."}};
    out.push_back({.spec = cmd_spec("takes_boundary",
                                    "Move one comp boundary and/or change its crossfade (what dragging a "
                                    "boundary does). The boundary is picked by number (1 = between the first "
                                    "and second segment) or as the one nearest `near`.",
                                    std::move(p), {"target"}, false),
                   .handler = &take_timed_edit<&cmd_boundary>});
  }
  out.push_back(
      {.spec = cmd_spec("takes_select",
                        "Use one take for the whole region (the comp becomes that take from start to end).",
                        with_take(group_props()), {"target", "take"}, false),
       .handler = &take_timed_edit<&cmd_select>});
  {
    Json p = group_props();
    // Written out instead of using with_take, because the word "none" is also accepted here.
    // `take` stays required, so stopping the audition has to be asked for and can't happen by
    // leaving the argument out.
    p["take"] = Json{{"description", "Take number, name or id; \"none\" to stop auditioning."}};
    // The comp is untouched, but which take plays is a change of state, so this is an edit and not
    // a read.
    out.push_back(
        {.spec = cmd_spec("takes_audition",
                          "Solo one take: it plays instead of the comp, also while the transport runs, and "
                          "the comp is left as it is. take \"none\" goes back to the comp.",
                          std::move(p), {"target", "take"}, false),
         .handler = &take_timed_edit<&cmd_audition>});
  }
  out.push_back(
      {.spec = cmd_spec("takes_flatten",
                        "Render the comp to one ordinary clip (exactly what the comp played, crossfades "
                        "included). The takes are kept with the clip, so takes_unflatten brings the lanes "
                        "back. Needed before note-level tuning; other audio processes flatten on their own.",
                        group_props(), {"target"}, false),
       .handler = &take_edit<&cmd_flatten>});
  out.push_back(
      {.spec = cmd_spec(
           "takes_unflatten",
           "Go back from a flattened comp to the take group (drops processing done to the flattened clip).",
           group_props(), {"target"}, false),
       .handler = &take_timed_edit<&cmd_unflatten>});
  // Nothing is required, because the clips can be named by `clips` or found through `track`; a
  // call with neither passes the schema. The order of `clips` sets the lane order and so which
  // take plays at first: for three ids, the third.
  out.push_back(
      {.spec = cmd_spec(
           "takes_from_clips",
           "Gather clips stacked on the same stretch of one track into a take group (\"make takes from these "
           "clips\"): each clip becomes a take lane in the order given, aligned where it sat on the "
           "timeline, and the last one plays until a comp is made. Give the clip ids, or a track (optionally "
           "with start/end) to take every clip of it that overlaps the others there.",
           Json{{"clips",
                 {{"type", "array"},
                  {"items", {{"type", "string"}}},
                  {"description", "Clip ids, all on one track"}}},
                {"track", ::commands::schema_prop("string", "Track id/name")},
                {"start", ::commands::schema_prop("number", "Timeline seconds")},
                {"end", ::commands::schema_prop("number", "Timeline seconds")}},
           {}, false),
       .handler = &take_timed_edit<&cmd_from_clips>});
  // `at` and `start` are both timeline seconds but do different jobs: `at` picks the group,
  // `start` says where the file begins. The properties are spelled out since a plain audio clip is
  // a valid target here too.
  out.push_back(
      {.spec = cmd_spec(
           "take_add",
           "Add an audio file as a new take of a group (or of a plain audio clip, which becomes a group), "
           "aligned to the region's start unless `start` is given.",
           Json{{"target", ::commands::schema_prop("string", "Clip id, or track id/name")},
                {"at", ::commands::schema_prop("number", k_at_text)},
                {"path", ::commands::schema_prop("string", "Audio file")},
                {"start",
                 ::commands::schema_prop(
                     "number", "Timeline seconds where the file begins (default: the region's start)")},
                {"name", ::commands::schema_prop("string", "")}},
           {"target", "path"}, false),
       .handler = &take_timed_edit<&cmd_add>});
  out.push_back(
      {.spec =
           cmd_spec("take_remove",
                    "Delete one take from a group. Where the comp used it, the neighbouring take takes over.",
                    with_take(group_props()), {"target", "take"}, false),
       .handler = &take_timed_edit<&cmd_remove>});
  {
    Json p = with_take(group_props());
    p["name"] = ::commands::schema_prop("string", "");
    out.push_back(
        {.spec = cmd_spec("take_rename", "Rename a take.", std::move(p), {"target", "take", "name"}, false),
         .handler = &take_edit<&cmd_rename>});
  }
  {
    // Unlike take_rename, the name is optional: only the group and the take must be given, and
    // each field present is one change, so a call can set the rating and leave name, colour and
    // gain out.
    Json p = with_take(group_props());
    p["name"] = ::commands::schema_prop("string", "");
    p["color"] = ::commands::schema_prop("string", "#rrggbb, or \"\" for the default");
    p["rating"] = ::commands::schema_prop(
        "integer",
        "0 = unrated, 1–5 stars. Automatic comping leans toward rated takes when scores are close.");
    p["gain_db"] = ::commands::schema_prop("number", "-24…24");
    out.push_back({.spec = cmd_spec("take_set", "Change a take's name, lane colour, rating or gain.",
                                    std::move(p), {"target", "take"}, false),
                   .handler = &take_edit<&cmd_set_fields>});
  }
  return out;
}

}  // namespace takes::commands
