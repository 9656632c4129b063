#include "engine/commands/takes_cmds.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/clip_import.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/takes_score_cmd.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/takes/choose.h"
#include "engine/takes/comp_compile.h"
#include "engine/takes/snap.h"
#include "engine/takes/take_group.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/usage/command_use.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace commands {

std::vector<std::string> take_labels(const ::takes::TakeGroup& group) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < group.takes.size(); ++i)
    out.push_back(fmt::format("{} ({})", i + 1, group.takes[i].name));
  return out;
}

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

}  // namespace

util::Result<std::size_t> take_index(std::size_t count, const ::takes::TakeGroup& group, double x) {
  if (x >= 1 && std::floor(x) <= static_cast<double>(count))
    return static_cast<std::size_t>(std::floor(x)) - 1;
  return util::fail(fmt::format("no take {} — takes: {}", x, joined(take_labels(group))));
}

}  // namespace commands

namespace commands::takes {

// The takes of the document and their scoring.
using namespace ::takes;

namespace {

using ::commands::support::rounded;
namespace support = ::commands::support;
using ::commands::arg_str;
using ::commands::arg_f64;
using ::commands::arg_member;

constexpr const char* k_flattened =
    "this comp is flattened — takes_unflatten brings the take lanes back, then it can be changed";
constexpr std::array<const char*, 8> k_palette = {"#e3a545", "#4fb3c8", "#d46a8c", "#8fc46a",
                                                  "#9a7bd8", "#e58f5c", "#5b8def", "#c9c15a"};

// ---- catalogue ------------------------------------------------------------------------

Json prop(const char* type, const char* description) {
  return Json{{"type", type}, {"description", description}};
}

::commands::CmdSpec cmd_spec(const char* name, const char* description, Json properties,
                             std::vector<std::string> required, bool read_only) {
  return ::commands::CmdSpec{name, description,
                             Json{{"type", "object"},
                                  {"properties", std::move(properties)},
                                  {"required", std::move(required)},
                                  {"additionalProperties", false}},
                             read_only};
}

constexpr const char* k_target_text =
    "The take group: its clip id, or the track id/name it is on (with several groups on the track, the one "
    "under `at`, else the first).";
constexpr const char* k_at_text = "Timeline seconds, to pick among several take groups on one track.";
constexpr const char* k_take_text = "Take number (1 = first lane), or its name or id.";

Json group_props() {
  return Json{{"target", prop("string", k_target_text)}, {"at", prop("number", k_at_text)}};
}
Json with_take(Json p) {
  p["take"] = Json{{"description", k_take_text}};
  return p;
}

Json score_properties(const char* target_text, const char* at_text, Json extra) {
  Json p{{"target", prop("string", target_text)},
         {"at", prop("number", at_text)},
         {"material",
          Json{{"type", "string"},
               {"enum", {"vocal", "instrument", "bass", "drums"}},
               {"description",
                "What is on the takes; sets the default weights (vocal: pitch first; bass and drums: "
                "timing first, drums ignore pitch). Default: from the track name, else from how "
                "pitched the audio is."}}},
         {"pitch", prop("number", "Weight of pitch accuracy, 0–2 (overrides the material's default).")},
         {"timing", prop("number", "Weight of timing, 0–2.")},
         {"consistency", prop("number", "Weight of level consistency against the other takes, 0–2.")},
         {"grid", prop("string", "Timing grid, e.g. 1/16 (default), 1/8, 1/8T.")}};
  for (auto& [k, v] : extra.items()) p[k] = v;
  return p;
}

}  // namespace

std::vector<::commands::CmdSpec> specs() {
  std::vector<::commands::CmdSpec> out;
  out.push_back(cmd_spec(
      "takes_list",
      "List take groups: for each, its takes (number, name, colour, rating, where it has material, how much "
      "of "
      "the comp it supplies), the comp as segments (time range → take, crossfade at each boundary), and "
      "whether "
      "it is flattened or a take is soloed. A take group is what loop recording or takes_from_clips makes: "
      "several passes over the same stretch plus the comp that plays. Omit target for every group in the "
      "project.",
      Json{{"target", prop("string", "Clip id or track id/name. Omit for all.")}}, {}, true));
  out.push_back(cmd_spec("takes_score",
                         "Listen to every take phrase by phrase and score it (0–100) with reasons: pitch on "
                         "sustained notes against "
                         "the song key and against what the takes agree was meant (cents flat/sharp, wrong "
                         "notes), timing against "
                         "the other takes and the grid (ms early/late), level against the other takes, and "
                         "defects (a dropped or "
                         "cut-off word, pops, clipping, a noisy pass). Phrases are split at the gaps the "
                         "takes share (bar lines for "
                         "material with no gaps). Use it to answer \"which take is best\" (see `ranking`) "
                         "and before choosing takes "
                         "by hand; takes_comp_auto runs the same analysis and builds the comp.",
                         score_properties(k_target_text, k_at_text, Json::object()), {"target"}, true));
  out.push_back(cmd_spec(
      "takes_comp_auto",
      "Build the comp automatically (\"comp the vocal\"): scores every take phrase by phrase (as "
      "takes_score), "
      "picks the best take for each phrase while staying on one take wherever the scores are close, puts "
      "each "
      "boundary in the gap between phrases with a crossfade, and returns what it chose and why. Nothing is "
      "destroyed: every take stays whole and the comp can be changed afterwards with takes_comp_set. Give "
      "start/end to redo only a section and leave the rest of the comp alone.",
      score_properties(
          k_target_text, k_at_text,
          Json{
              {"start", prop("number", "Only phrases from here (timeline seconds).")},
              {"end", prop("number", "Only phrases up to here.")},
              {"stay",
               prop("number",
                    "0–1: how strongly to stay on one take. 0 = always the top score per phrase, 0.2 "
                    "default, 0.6 = \"keep it mostly on one take\" (leaves only for a clear defect), 1 = "
                    "leaves only for something badly wrong.")},
              {"crossfade_ms",
               prop("number",
                    "Crossfade at each boundary (default: up to 40 ms in a gap, 8 ms on a bar-line cut).")}}),
      {"target"}, false));
  {
    Json item{{"type", "object"},
              {"properties",
               {{"take", {{"description", k_take_text}}},
                {"phrase", prop("integer", "Phrase number from takes_score")},
                {"start", prop("number", "Timeline seconds")},
                {"end", prop("number", "Timeline seconds")}}},
              {"required", {"take"}}};
    Json p = group_props();
    p["segments"] = Json{{"type", "array"}, {"items", std::move(item)}};
    p["crossfade_ms"] = prop("number", "Crossfade at the new boundaries (default 10).");
    p["snap"] =
        Json{{"type", "string"},
             {"enum", {"none", "gap", "zero"}},
             {"description",
              "gap = move each new boundary to the middle of the nearest gap between phrases (within 0.6 s); "
              "zero = to the nearest quiet zero crossing (within 6 ms). Default: gap when start/end are "
              "given, none for phrases (they already end in gaps)."}};
    out.push_back(cmd_spec("takes_comp_set",
                           "Set parts of the comp by hand: each segment gives a take and either a phrase "
                           "number (from takes_score; "
                           "\"use take 2 for the second line\" = phrase 2) or a start/end in timeline "
                           "seconds (\"she nailed the last "
                           "chorus on the third pass\" = that range, take 3). Segments are painted onto the "
                           "existing comp in order; "
                           "everything else stays. Boundaries get a crossfade and can be snapped to the "
                           "nearest shared gap between "
                           "phrases or to a zero crossing.",
                           std::move(p), {"target", "segments"}, false));
  }
  {
    Json p = group_props();
    p["index"] = prop("integer", "Boundary number, from 1");
    p["near"] = prop("number", "Timeline seconds: the boundary nearest this");
    p["time"] = prop("number", "New position, timeline seconds");
    p["crossfade_ms"] = prop("number", "New crossfade length, 0–500");
    p["snap"] = Json{{"type", "string"},
                     {"enum", {"none", "zero"}},
                     {"description", "zero = settle on the nearest quiet zero crossing. Default none."}};
    out.push_back(
        cmd_spec("takes_boundary",
                 "Move one comp boundary and/or change its crossfade (what dragging a boundary does). The "
                 "boundary is picked by number (1 = between the first and second segment) or as the one "
                 "nearest `near`.",
                 std::move(p), {"target"}, false));
  }
  out.push_back(cmd_spec("takes_select",
                         "Use one take for the whole region (the comp becomes that take from start to end).",
                         with_take(group_props()), {"target", "take"}, false));
  {
    Json p = group_props();
    p["take"] = Json{{"description", "Take number, name or id; \"none\" to stop auditioning."}};
    out.push_back(
        cmd_spec("takes_audition",
                 "Solo one take: it plays instead of the comp, also while the transport runs, and the comp "
                 "is left as it is. take \"none\" goes back to the comp.",
                 std::move(p), {"target", "take"}, false));
  }
  out.push_back(
      cmd_spec("takes_flatten",
               "Render the comp to one ordinary clip (exactly what the comp played, crossfades included). "
               "The takes are kept with the clip, so takes_unflatten brings the lanes back. Needed before "
               "note-level tuning; other audio processes flatten on their own.",
               group_props(), {"target"}, false));
  out.push_back(
      cmd_spec("takes_unflatten",
               "Go back from a flattened comp to the take group (drops processing done to the flattened "
               "clip).",
               group_props(), {"target"}, false));
  out.push_back(cmd_spec("takes_from_clips",
                         "Gather clips stacked on the same stretch of one track into a take group (\"make "
                         "takes from these clips\"): "
                         "each clip becomes a take lane in the order given, aligned where it sat on the "
                         "timeline, and the last one "
                         "plays until a comp is made. Give the clip ids, or a track (optionally with "
                         "start/end) to take every clip "
                         "of it that overlaps the others there.",
                         Json{{"clips",
                               {{"type", "array"},
                                {"items", {{"type", "string"}}},
                                {"description", "Clip ids, all on one track"}}},
                              {"track", prop("string", "Track id/name")},
                              {"start", prop("number", "Timeline seconds")},
                              {"end", prop("number", "Timeline seconds")}},
                         {}, false));
  out.push_back(cmd_spec(
      "take_add",
      "Add an audio file as a new take of a group (or of a plain audio clip, which becomes a group), aligned "
      "to "
      "the region's start unless `start` is given.",
      Json{{"target", prop("string", "Clip id, or track id/name")},
           {"at", prop("number", k_at_text)},
           {"path", prop("string", "Audio file")},
           {"start", prop("number", "Timeline seconds where the file begins (default: the region's start)")},
           {"name", prop("string", "")}},
      {"target", "path"}, false));
  out.push_back(
      cmd_spec("take_remove",
               "Delete one take from a group. Where the comp used it, the neighbouring take takes over.",
               with_take(group_props()), {"target", "take"}, false));
  {
    Json p = with_take(group_props());
    p["name"] = prop("string", "");
    out.push_back(cmd_spec("take_rename", "Rename a take.", std::move(p), {"target", "take", "name"}, false));
  }
  {
    Json p = with_take(group_props());
    p["name"] = prop("string", "");
    p["color"] = prop("string", "#rrggbb, or \"\" for the default");
    p["rating"] =
        prop("integer",
             "0 = unrated, 1–5 stars. Automatic comping leans toward rated takes when scores are close.");
    p["gain_db"] = prop("number", "-24…24");
    out.push_back(cmd_spec("take_set", "Change a take's name, lane colour, rating or gain.", std::move(p),
                           {"target", "take"}, false));
  }
  return out;
}

// ---- finding groups and takes -----------------------------------------------------------

namespace {

std::vector<std::size_t> group_clips(const model::Track& track) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < track.clips.size(); ++i) {
    if (track.clips[i].takes) out.push_back(i);
  }
  return out;
}

// The whole text as a decimal number, or nothing.
std::optional<double> whole_number(std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

std::string labels_text(const TakeGroup& group) {
  std::string out;
  for (const std::string& l : ::commands::take_labels(group)) out += (out.empty() ? "" : ", ") + l;
  return out;
}

std::optional<std::size_t> track_index(const model::Project& project, std::string_view id) {
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    if (project.tracks[i].id == id) return i;
  }
  return std::nullopt;
}

}  // namespace

util::Result<std::pair<std::size_t, std::size_t>> target(const model::Project& project, const Json& args) {
  std::optional<std::string> text;
  if (args.is_object()) {
    for (const char* key : {"target", "clip", "track"}) {
      auto it = args.find(key);
      if (it != args.end() && it->is_string()) {
        text = it->get<std::string>();
        break;
      }
    }
  }
  if (!text) return util::fail("missing 'target' (a take group's clip id, or the track it is on)");
  if (auto place = project.find_clip(*text)) {
    if (project.tracks[place->first].clips[place->second].takes) return *place;
    return util::fail(
        "clip '" + *text +
        "' is an ordinary clip, not a take group — gather stacked clips with takes_from_clips, or "
        "record with the loop on");
  }
  auto id = ::commands::resolve_track(project, *text);
  if (!id) return util::fail(id.error());
  const std::size_t ti = *track_index(project, *id);
  const model::Track& track = project.tracks[ti];
  const std::vector<std::size_t> groups = group_clips(track);
  if (groups.empty()) {
    return util::fail(
        "track '" + track.name +
        "' has no take group. Takes come from recording with the loop on, recording again over a "
        "region, or takes_from_clips on stacked clips");
  }
  if (auto at = args.find("at"); at != args.end() && at->is_number()) {
    const double t = at->get<double>();
    for (std::size_t ci : groups) {
      const model::Clip& c = track.clips[ci];
      if (c.start <= t && t < c.start + c.length) return std::pair{ti, ci};
    }
  }
  std::size_t best = groups.front();
  for (std::size_t ci : groups) {
    if (track.clips[ci].start < track.clips[best].start) best = ci;
  }
  return std::pair{ti, best};
}

util::Result<std::size_t> take_arg(const TakeGroup& group, const Json* value) {
  if (value == nullptr) return util::fail("missing 'take'");
  const std::size_t n = group.takes.size();
  if (value->is_number()) return ::commands::take_index(n, group, value->get<double>());
  if (!value->is_string()) return util::fail("'take' must be a take number or name");
  const std::string s = value->get<std::string>();
  for (std::size_t i = 0; i < n; ++i) {
    if (group.takes[i].id == s) return i;
  }
  const std::string wanted = util::unicode_lower(util::trim_ascii(s));
  for (std::size_t i = 0; i < n; ++i) {
    if (util::unicode_lower(group.takes[i].name) == wanted) return i;
  }
  std::string_view rest = wanted;
  while (rest.substr(0, 4) == "take") rest.remove_prefix(4);
  rest = util::trim_ascii(rest);
  if (auto x = whole_number(rest)) return ::commands::take_index(n, group, *x);
  return util::fail("no take '" + s + "' — takes: " + labels_text(group));
}

Json group_json(const model::Track& track, const model::Clip& clip) {
  if (!clip.takes) return nullptr;
  const TakeGroup& g = *clip.takes;
  const double shift = clip.start - group_origin_offset(clip);
  const std::size_t n = g.takes.size();
  std::vector<double> in_comp(n, 0.0);
  for (const Seg& s : g.comp) {
    if (s.take < n) in_comp[s.take] += s.end - s.start;
  }
  Json takes = Json::array();
  for (std::size_t i = 0; i < n; ++i) {
    const Take& t = g.takes[i];
    takes.push_back(Json{
        {"take", i + 1},
        {"id", t.id},
        {"name", t.name},
        {"color", t.color ? *t.color : std::string(k_palette[i % k_palette.size()])},
        {"rating", t.rating},
        {"start", rounded(t.start + shift, 5)},
        {"end", rounded(t.start + t.length + shift, 5)},
        {"gain_db", ::commands::num(t.gain_db)},
        {"notes", clip.kind == model::ClipKind::midi ? Json(t.notes.size()) : Json(nullptr)},
        {"in_comp_seconds", rounded(in_comp[i], 5)},
        {"in_comp_percent",
         g.length > 0 ? Json(static_cast<double>(std::round(in_comp[i] / g.length * 100))) : Json(0.0)},
    });
  }
  Json comp = Json::array();
  for (const Seg& s : g.comp) {
    comp.push_back(Json{{"start", rounded(s.start + shift, 5)},
                        {"end", rounded(s.end + shift, 5)},
                        {"take", s.take + 1},
                        {"take_name", s.take < n ? g.takes[s.take].name : std::string()},
                        {"crossfade_ms", rounded(s.xfade * 1000, 1)}});
  }
  const bool soloed = g.audition && *g.audition < n;
  std::string plays = "the comp";
  if (g.flat_at) {
    plays = "the flattened clip";
  } else if (soloed) {
    plays = "take " + std::to_string(*g.audition + 1) + " soloed";
  }
  return Json{{"clip", clip.id},
              {"name", clip.name},
              {"track", track.id},
              {"track_name", track.name},
              {"kind", clip.kind == model::ClipKind::midi ? "midi" : "audio"},
              {"start", rounded(clip.start, 5)},
              {"end", rounded(clip.start + clip.length, 5)},
              {"flattened", g.flat_at.has_value()},
              {"auditioning", soloed ? Json(*g.audition + 1) : Json(nullptr)},
              {"takes", std::move(takes)},
              {"comp", std::move(comp)},
              {"plays", plays}};
}

util::Result<bool> flatten(engine::EngineState& state, std::string_view clip_id) {
  auto place = state.project.find_clip(clip_id);
  if (!place) return util::fail("no clip '" + std::string(clip_id) + "'");
  model::Clip& clip = state.project.tracks[place->first].clips[place->second];
  if (!clip.takes || clip.takes->flat_at) return false;
  if (clip.kind == model::ClipKind::audio) {
    auto channels = plan::render_clip(clip, *clip.takes, state.audio, state.sample_rate);
    if (channels.empty() || channels.front().empty()) return util::fail("the region is empty");
    auto asset = engine::store_rendered_audio(state, clip.name + " comp", std::move(channels),
                                              engine::project_audio_dir(state));
    if (!asset) return util::fail(asset.error());
    // The project may have moved while storing: find the clip again.
    model::Clip& again = state.project.tracks[place->first].clips[place->second];
    again.asset = *asset;
  }
  model::Clip& c = state.project.tracks[place->first].clips[place->second];
  c.takes->flat_at = c.offset;
  c.takes->audition.reset();
  c.offset = 0.0;
  return true;
}

// ---- the commands -------------------------------------------------------------------------

namespace {

using Place = std::pair<std::size_t, std::size_t>;

struct Found {
  model::Track& track;
  model::Clip& clip;
  TakeGroup& group;
};

Found at_place(model::Project& p, Place place) {
  model::Track& t = p.tracks[place.first];
  model::Clip& c = t.clips[place.second];
  return Found{t, c, *c.takes};
}

Json described(const model::Project& p, Place place) {
  return group_json(p.tracks[place.first], p.tracks[place.first].clips[place.second]);
}

CmdResult cmd_list(const engine::EngineState& state, const Json& args) {
  const model::Project& p = state.project;
  Json groups = Json::array();
  auto list_track = [&](const model::Track& t) {
    for (const model::Clip& c : t.clips) {
      if (c.takes) groups.push_back(group_json(t, c));
    }
  };
  if (auto text = arg_str(args, "target")) {
    if (auto place = p.find_clip(*text)) {
      const model::Track& t = p.tracks[place->first];
      if (t.clips[place->second].takes) groups.push_back(group_json(t, t.clips[place->second]));
    } else {
      auto id = ::commands::resolve_track(p, *text);
      if (!id) return util::fail(id.error());
      list_track(p.tracks[*track_index(p, *id)]);
    }
  } else {
    for (const model::Track& t : p.tracks) list_track(t);
  }
  const bool any = !groups.empty();
  return Json{
      {"groups", std::move(groups)},
      {"note", any ? "take and phrase numbers start at 1; the comp is what plays"
                   : "no take groups here. Takes come from recording with the loop on (each pass is a "
                     "take), recording again over a region, or takes_from_clips on clips stacked on one "
                     "track"}};
}

CmdResult cmd_select(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  Found f = at_place(state.project, *place);
  if (f.group.flat_at) return util::fail(k_flattened);
  auto k = take_arg(f.group, arg_member(args, "take"));
  if (!k) return util::fail(k.error());
  f.group.comp = {Seg{0.0, f.group.length, *k, 0.0}};
  f.group.audition.reset();
  fix(f.group);
  refresh_midi(f.clip, map);
  return described(state.project, *place);
}

bool stops_audition(const Json* v) {
  if (v == nullptr || v->is_null()) return true;
  if (v->is_number()) return v->get<double>() == 0;
  if (!v->is_string()) return false;
  const std::string s = util::unicode_lower(v->get<std::string>());
  return s.empty() || s == "off" || s == "none" || s == "comp";
}

CmdResult cmd_audition(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  Found f = at_place(state.project, *place);
  if (f.group.flat_at) return util::fail(k_flattened);
  const Json* v = arg_member(args, "take");
  if (stops_audition(v)) {
    f.group.audition.reset();
  } else {
    auto k = take_arg(f.group, v);
    if (!k) return util::fail(k.error());
    f.group.audition = *k;
  }
  refresh_midi(f.clip, map);
  return described(state.project, *place);
}

CmdResult cmd_flatten(engine::EngineState& state, const Json& args) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  const std::string id = state.project.tracks[place->first].clips[place->second].id;
  auto done = flatten(state, id);
  if (!done) return util::fail(done.error());
  if (!*done) return util::fail("already flattened");
  const model::Clip& c = state.project.tracks[place->first].clips[place->second];
  return Json{{"clip", c.id},
              {"flattened", true},
              {"asset", c.kind == model::ClipKind::audio && c.asset ? Json(*c.asset) : Json(nullptr)},
              {"takes_kept", c.takes->takes.size()},
              {"note", "plays as an ordinary clip now; takes_unflatten restores the take lanes"}};
}

CmdResult cmd_unflatten(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  Found f = at_place(state.project, *place);
  if (!f.group.flat_at) return util::fail("this take group is not flattened");
  f.clip.offset += *f.group.flat_at;
  f.group.flat_at.reset();
  if (f.clip.kind == model::ClipKind::audio) {
    f.clip.asset.reset();
    f.clip.original_asset.reset();
    f.clip.original_offset.reset();
    f.clip.tune.reset();
  }
  refresh_midi(f.clip, map);
  return described(state.project, *place);
}

// The take name a gathered clip gives its take.
std::string gathered_name(const model::Clip& c, std::size_t n) {
  if (util::unicode_lower(c.name).find("take") != std::string::npos) return c.name;
  return "Take " + std::to_string(n);
}

CmdResult cmd_from_clips(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  model::Project& p = state.project;
  std::vector<std::string> ids;
  std::optional<std::size_t> ti;
  const Json* clips = arg_member(args, "clips");
  if (clips != nullptr && clips->is_array() && !clips->empty()) {
    for (const Json& v : *clips) {
      if (!v.is_string()) return util::fail("clips must be clip ids");
      const std::string id = v.get<std::string>();
      auto place = p.find_clip(id);
      if (!place) return util::fail("no clip '" + id + "'");
      if (!ti) ti = place->first;
      if (place->first != *ti) {
        return util::fail(
            "the clips are on different tracks — a take group lives on one track (move them with clip_move "
            "first)");
      }
      ids.push_back(id);
    }
  } else if (auto track = arg_str(args, "track")) {
    auto id = ::commands::resolve_track(p, *track);
    if (!id) return util::fail(id.error());
    ti = *track_index(p, *id);
    const auto& cs = p.tracks[*ti].clips;
    const std::optional<double> from = arg_f64(args, "start");
    const std::optional<double> to = arg_f64(args, "end");
    for (std::size_t i = 0; i < cs.size(); ++i) {
      const model::Clip& c = cs[i];
      bool stacked = false;
      if (from || to) {
        stacked = (!to || c.start < *to) && c.start + c.length > from.value_or(0.0);
      } else {
        for (std::size_t j = 0; j < cs.size() && !stacked; ++j) {
          const model::Clip& o = cs[j];
          stacked = j != i && c.start < o.start + o.length - 1e-6 && o.start < c.start + c.length - 1e-6;
        }
      }
      if (stacked) ids.push_back(c.id);
    }
  } else {
    return util::fail("give clips (ids) or a track");
  }
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  model::Track& track = p.tracks[*ti];
  if (ids.size() < 2) {
    return util::fail("need at least two clips on '" + track.name +
                      "' that overlap in time to make takes from");
  }
  auto clip_of = [&](const std::string& id) -> model::Clip& { return track.clips[p.find_clip(id)->second]; };
  const model::ClipKind kind = clip_of(ids.front()).kind;
  for (const std::string& id : ids) {
    const model::Clip& c = clip_of(id);
    if (c.kind != kind) return util::fail("audio and MIDI clips cannot share a take group");
    if (c.takes && c.takes->flat_at)
      return util::fail("one of those is a flattened comp — takes_unflatten it first");
  }
  model::Clip& g = clip_of(ids.front());
  const std::string group_id = g.id;
  group_of_one(g, gathered_name(g, 1), map);
  g.takes->takes.front().gain_db = g.gain_db;
  g.gain_db = 0.0;
  for (std::size_t i = 1; i < ids.size(); ++i) {
    const model::Clip c = clip_of(ids[i]);
    model::Clip& group = clip_of(group_id);
    if (!c.takes) {
      Take t;
      t.id = model::new_id("take");
      t.name = gathered_name(c, group.takes->takes.size() + 1);
      t.asset = c.asset;
      t.length = c.length;
      t.offset = c.offset;
      t.gain_db = c.gain_db;
      t.notes = c.notes;
      t.ctl = c.ctl;
      add_take(group, std::move(t), c.start);
    } else {
      for (const Take& source : c.takes->takes) {
        Take t = source;
        t.id = model::new_id("take");
        add_take(group, std::move(t), source.start + c.start - c.offset);
      }
    }
  }
  model::Clip& group = clip_of(group_id);
  TakeGroup& tg = *group.takes;
  tg.comp = {Seg{0.0, tg.length, tg.takes.empty() ? 0 : tg.takes.size() - 1, 0.0}};
  fix(tg);
  group.name = track.name + " takes";
  group.fade_in = 0.0;
  group.fade_out = 0.0;
  refresh_midi(group, map);
  std::vector<std::size_t> gone;
  for (std::size_t i = 1; i < ids.size(); ++i) gone.push_back(p.find_clip(ids[i])->second);
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    if (track.clips[*it].id != group_id)
      track.clips.erase(track.clips.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  return described(p, *p.find_clip(group_id));
}

CmdResult cmd_add(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  model::Project& p = state.project;
  const auto text = arg_str(args, "target");
  if (!text) return util::fail("missing 'target'");
  std::optional<Place> place = p.find_clip(*text);
  if (!place) {
    auto found = target(p, args);
    if (!found) return util::fail(found.error());
    place = *found;
  }
  if (p.tracks[place->first].clips[place->second].kind == model::ClipKind::midi) {
    return util::fail("audio files become takes of audio regions");
  }
  const auto path = arg_str(args, "path");
  if (!path) return util::fail("missing 'path'");
  auto asset = ::commands::import_audio_file(state, *path);
  if (!asset) return util::fail(asset.error());
  const model::Asset& a = p.assets.at(*asset);
  model::Clip& clip = p.tracks[place->first].clips[place->second];
  group_of_one(clip, "Take 1", map);
  if (clip.takes->flat_at) return util::fail(k_flattened);
  const std::size_t n = clip.takes->takes.size() + 1;
  double at = clip.start - group_origin_offset(clip);
  if (auto start = arg_f64(args, "start")) at = *start;
  at = std::max(at, 0.0);
  Take t;
  t.id = model::new_id("take");
  t.name = arg_str(args, "name").value_or("Take " + std::to_string(n) + " (" + a.name + ")");
  t.asset = *asset;
  t.length = a.duration;
  const std::size_t index = add_take(clip, std::move(t), at);
  Json out = described(p, *place);
  out["added"] = index + 1;
  return out;
}

CmdResult cmd_remove(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  Found f = at_place(state.project, *place);
  if (f.group.flat_at) return util::fail(k_flattened);
  if (f.group.takes.size() < 2)
    return util::fail("this is the only take — delete the clip instead (clip_delete)");
  auto k = take_arg(f.group, arg_member(args, "take"));
  if (!k) return util::fail(k.error());
  const std::string name = f.group.takes[*k].name;
  remove_take(f.group, *k);
  refresh_midi(f.clip, map);
  Json out = described(state.project, *place);
  out["removed"] = name;
  return out;
}

CmdResult cmd_set(engine::EngineState& state, const Json& args, bool rename) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  Found f = at_place(state.project, *place);
  auto k = take_arg(f.group, arg_member(args, "take"));
  if (!k) return util::fail(k.error());
  Take& t = f.group.takes[*k];
  if (auto name = arg_str(args, "name")) {
    const std::string trimmed(util::trim_ascii(*name));
    if (trimmed.empty()) return util::fail("a take needs a name");
    t.name = trimmed;
  } else if (rename) {
    return util::fail("missing 'name'");
  }
  if (auto color = arg_str(args, "color")) {
    if (util::trim_ascii(*color).empty()) {
      t.color.reset();
    } else {
      t.color = *color;
    }
  }
  if (auto rating = arg_f64(args, "rating"))
    t.rating = static_cast<std::uint8_t>(support::clamp(*rating, 0, 5));
  if (auto gain = arg_f64(args, "gain_db")) t.gain_db = support::clamp(*gain, -24, 24);
  return described(state.project, *place);
}

// Milliseconds of a crossfade argument as seconds, 0 .. 0.5.
std::optional<double> crossfade_arg(const Json& args) {
  if (auto ms = arg_f64(args, "crossfade_ms")) return support::clamp(*ms / 1000.0, 0.0, 0.5);
  return std::nullopt;
}

// A segment's phrase number: a JSON integer, not a float such as 2.0.
std::optional<std::int64_t> phrase_arg(const Json& seg) {
  const Json* v = seg.is_object() ? arg_member(seg, "phrase") : nullptr;
  if (v == nullptr || !v->is_number_integer()) return std::nullopt;
  const std::int64_t n = v->get<std::int64_t>();
  if (n < 0) return std::nullopt;
  return n;
}

CmdResult cmd_comp_set(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  const Json* segments = arg_member(args, "segments");
  if (segments == nullptr || !segments->is_array()) {
    return util::fail("missing 'segments': [{take, phrase}] or [{take, start, end}]");
  }
  if (segments->empty()) return util::fail("give at least one segment");
  Found f = at_place(state.project, *place);
  if (f.group.flat_at) return util::fail(k_flattened);
  bool phrases = false;
  bool ranges = false;
  for (const Json& seg : *segments) {
    const bool has = seg.is_object() && seg.contains("phrase");
    phrases = phrases || has;
    ranges = ranges || !has;
  }
  const std::optional<std::string> snap = arg_str(args, "snap");
  const bool audio = f.clip.kind == model::ClipKind::audio;
  if (phrases && !audio) {
    return util::fail("phrases come from listening to audio takes; give start and end for MIDI takes");
  }
  const bool gap = snap ? *snap == "gap" : ranges;
  std::optional<score::Analysis> scored;
  if (audio && (gap || phrases)) {
    auto a = score(state, place->first, place->second, args);
    if (!a) return util::fail(a.error());
    scored = std::move(*a);
  }
  const bool zero = snap == "zero" && audio;
  const double xfade = crossfade_arg(args).value_or(0.010);
  const double shift = f.clip.start - f.clip.offset;  // group time -> timeline
  TakeGroup copy = f.group;
  Json set = Json::array();
  for (const Json& seg : *segments) {
    auto k = take_arg(copy, seg.is_object() ? arg_member(seg, "take") : nullptr);
    if (!k) return util::fail(k.error());
    double from = 0;
    double to = 0;
    if (auto n = phrase_arg(seg)) {
      const std::size_t count = scored ? scored->phrases.size() : 0;
      if (*n < 1 || static_cast<std::size_t>(*n) > count) {
        return util::fail(fmt::format("no phrase {} — there are {} (see takes_score)", *n, count));
      }
      from = scored->phrases[static_cast<std::size_t>(*n) - 1].start;
      to = scored->phrases[static_cast<std::size_t>(*n) - 1].end;
    } else {
      const std::optional<double> start = arg_f64(seg, "start");
      const std::optional<double> end = arg_f64(seg, "end");
      if (!start || !end || !(*end > *start)) {
        return util::fail(
            "each segment needs a take and either a phrase number or start and end (timeline seconds, end "
            "after start)");
      }
      from = *start - shift;
      to = *end - shift;
      if (gap && scored) {
        from = score::snap_gap(scored->phrases, from, 0.6).value_or(from);
        to = score::snap_gap(scored->phrases, to, 0.6).value_or(to);
      }
      if (zero) {
        if (auto at = seg_at(copy, from))
          from = score::snap_zero(copy, state.audio, copy.comp[*at].take, *k, state.sample_rate, from);
        if (auto at = seg_at(copy, to))
          to = score::snap_zero(copy, state.audio, *k, copy.comp[*at].take, state.sample_rate, to);
      }
    }
    if (!(to - from >= k_min_seg)) return util::fail("that range is empty");
    paint(copy, *k, from, to, xfade);
    set.push_back(Json{{"take", *k + 1},
                       {"start", rounded(std::clamp(from, 0.0, copy.length) + shift, 5)},
                       {"end", rounded(std::clamp(to, 0.0, copy.length) + shift, 5)}});
  }
  copy.audition.reset();
  f.group = std::move(copy);
  refresh_midi(f.clip, map);
  Json out = described(state.project, *place);
  out["set"] = std::move(set);
  return out;
}

// Reasons of a cell joined for an explanation.
std::string reasons_text(const score::Cell& cell) {
  std::string out;
  for (const std::string& r : cell.reasons) out += (out.empty() ? "" : "; ") + r;
  return out;
}

std::string why_text(const TakeGroup& g, const std::vector<score::Cell>& cells, std::size_t k) {
  std::string why = fmt::format("take {} ({}): {}", k + 1, g.takes[k].name, reasons_text(cells[k]));
  std::size_t best = 0;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    if (cells[i].score >= cells[best].score) best = i;
  }
  if (best != k) {
    why += fmt::format(". Stayed on it: take {} scores {} to its {}, too close to be worth a switch",
                       best + 1, std::round(cells[best].score), std::round(cells[k].score));
  }
  std::string passed;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == k) continue;
    const auto& rs = cells[i].reasons;
    if (std::none_of(rs.begin(), rs.end(), [](const std::string& r) { return r != "clean"; })) continue;
    passed += (passed.empty() ? "" : " | ") + fmt::format("take {}: {}", i + 1, reasons_text(cells[i]));
  }
  if (!passed.empty()) why += ". Passed over " + passed;
  return why;
}

CmdResult cmd_comp_auto(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  Found f = at_place(state.project, *place);
  if (f.group.flat_at) return util::fail(k_flattened);
  auto scored = score(state, place->first, place->second, args);
  if (!scored) return util::fail(scored.error());
  const score::Analysis& a = *scored;
  if (a.phrases.empty()) return util::fail("the takes are silent — nothing to comp");
  const double shift = f.clip.start - f.clip.offset;
  const std::optional<double> from = arg_f64(args, "start");
  const std::optional<double> to = arg_f64(args, "end");
  const double lo = from ? *from - shift : std::numeric_limits<double>::lowest();
  const double hi = to ? *to - shift : std::numeric_limits<double>::max();
  std::vector<std::size_t> chosen;
  for (std::size_t p = 0; p < a.phrases.size(); ++p) {
    if (a.phrases[p].sounds_from < hi && a.phrases[p].sounds_to > lo) chosen.push_back(p);
  }
  if (chosen.empty())
    return util::fail("no phrase in that range — see takes_score for where the phrases are");
  const double stay = arg_f64(args, "stay").value_or(0.2);
  std::vector<std::uint8_t> ratings;
  for (const Take& t : f.group.takes) ratings.push_back(t.rating);
  const score::Choice choice = score::choose(a, chosen, ratings, stay);
  const std::optional<double> xfade = crossfade_arg(args);
  TakeGroup copy = f.group;
  for (std::size_t j = 0; j < chosen.size() && j < choice.takes.size(); ++j) {
    const score::Phrase& ph = a.phrases[chosen[j]];
    const double x = xfade.value_or(ph.gap > 0 ? std::min(ph.gap / 2, 0.040) : 0.008);
    paint(copy, choice.takes[j], ph.start, ph.end, x);
  }
  for (std::size_t b = 1; b < copy.comp.size(); ++b) {
    const double t = copy.comp[b].start;
    const bool cut = std::any_of(a.phrases.begin(), a.phrases.end(), [&](const score::Phrase& p) {
      return std::abs(p.start - t) <= 1e-6 && !(p.gap > 0);
    });
    if (!cut) continue;
    const double x =
        score::snap_zero(copy, state.audio, copy.comp[b - 1].take, copy.comp[b].take, state.sample_rate, t);
    copy.comp[b - 1].end = x;
    copy.comp[b].start = x;
  }
  fix(copy);
  copy.audition.reset();
  f.group = std::move(copy);
  refresh_midi(f.clip, map);
  const TakeGroup& g = f.group;

  Json comp = Json::array();
  std::vector<std::uint64_t> used;
  for (const Seg& s : g.comp) {
    comp.push_back(Json{{"start", rounded(s.start + shift, 5)},
                        {"end", rounded(s.end + shift, 5)},
                        {"take", s.take + 1},
                        {"crossfade_ms", rounded(s.xfade * 1000, 1)}});
    used.push_back(s.take + 1);
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  Json choices = Json::array();
  Json explanation = Json::array();
  for (std::size_t j = 0; j < chosen.size() && j < choice.takes.size(); ++j) {
    const std::size_t p = chosen[j];
    const std::size_t k = choice.takes[j];
    const std::vector<score::Cell>& cells = a.cells[p];
    Json scores = Json::array();
    for (std::size_t i = 0; i < cells.size(); ++i)
      scores.push_back(Json{{"take", i + 1}, {"score", rounded(cells[i].score, 0)}});
    const std::string why = why_text(g, cells, k);
    choices.push_back(Json{{"phrase", p + 1},
                           {"start", rounded(a.phrases[p].start + shift, 5)},
                           {"end", rounded(a.phrases[p].end + shift, 5)},
                           {"take", k + 1},
                           {"name", g.takes[k].name},
                           {"score", rounded(cells[k].score, 0)},
                           {"why", why},
                           {"scores", std::move(scores)}});
    explanation.push_back(fmt::format("phrase {} → {}", p + 1, why));
  }
  return Json{
      {"clip", f.clip.id},
      {"material", a.material.name()},
      {"weights",
       {{"pitch", ::commands::num(a.pitch_weight)},
        {"timing", ::commands::num(a.timing_weight)},
        {"consistency", ::commands::num(a.consistency_weight)}}},
      {"stay", ::commands::num(stay)},
      {"close_enough_points", ::commands::num(choice.close)},
      {"switch_cost_points", ::commands::num(choice.switch_cost)},
      {"comp", std::move(comp)},
      {"takes_used", used},
      {"switches", g.comp.empty() ? 0 : g.comp.size() - 1},
      {"choices", std::move(choices)},
      {"explanation", std::move(explanation)},
      {"note", "non-destructive: every take is intact; change any phrase with takes_comp_set, or undo"}};
}

CmdResult cmd_boundary(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  Found f = at_place(state.project, *place);
  if (f.group.flat_at) return util::fail(k_flattened);
  if (f.group.comp.size() < 2) {
    return util::fail("the comp is one take from start to end — there is no boundary to move");
  }
  constexpr const char* k_which = "give the boundary's index (from 1) or a time near it";
  if (!args.is_object() || args.empty()) return util::fail(k_which);
  const double shift = f.clip.start - f.clip.offset;
  TakeGroup copy = f.group;
  std::vector<Seg>& comp = copy.comp;
  std::size_t b = 0;
  if (auto index = arg_f64(args, "index")) {
    if (*index < 1 || !(std::floor(*index) < static_cast<double>(comp.size()))) {
      return util::fail(fmt::format("no boundary {} — the comp has {}", *index, comp.size() - 1));
    }
    b = static_cast<std::size_t>(std::floor(*index));
  } else if (auto near = arg_f64(args, "near")) {
    const double g = *near - shift;
    b = 1;
    for (std::size_t i = 2; i < comp.size(); ++i) {
      if (std::abs(comp[i].start - g) < std::abs(comp[b].start - g)) b = i;
    }
  } else {
    return util::fail(k_which);
  }
  if (auto time = arg_f64(args, "time")) {
    const double lo = comp[b - 1].start + 0.004;
    const double hi = std::max(lo, comp[b].end - 0.004);
    double x = std::clamp(*time - shift, lo, hi);
    if (arg_str(args, "snap") == "zero" && f.clip.kind == model::ClipKind::audio) {
      x = std::clamp(
          score::snap_zero(copy, state.audio, comp[b - 1].take, comp[b].take, state.sample_rate, x), lo, hi);
    }
    comp[b - 1].end = x;
    comp[b].start = x;
  }
  if (auto xfade = crossfade_arg(args)) comp[b].xfade = *xfade;
  fix(copy);
  f.group = std::move(copy);
  refresh_midi(f.clip, map);
  return described(state.project, *place);
}

using StateFn = CmdResult (*)(engine::EngineState&, const Json&);
using MappedFn = CmdResult (*)(engine::EngineState&, const Json&, const tempo::TempoMap&);

template <auto Fn>
CmdResult take_read(engine::Engine& engine, std::string_view, const Json& args) {
  const engine::ReadGuard state = engine.read_state();
  return Fn(*state, args);
}

template <StateFn Fn>
CmdResult take_edit(engine::Engine& engine, std::string_view, const Json& args) {
  return ::commands::edit(engine, [&](engine::EngineState& state) -> CmdResult { return Fn(state, args); });
}

// An edit reading times against the project's tempo map as it stands under the lock.
template <MappedFn Fn>
CmdResult take_timed_edit(engine::Engine& engine, std::string_view, const Json& args) {
  return ::commands::edit(engine, [&](engine::EngineState& state) -> CmdResult {
    const tempo::TempoMap map = tempo::map_of(state.project);
    return Fn(state, args, map);
  });
}

CmdResult cmd_rename(engine::EngineState& state, const Json& args) { return cmd_set(state, args, true); }

CmdResult cmd_set_fields(engine::EngineState& state, const Json& args) { return cmd_set(state, args, false); }

}  // namespace

::commands::CommandList command_list() {
  return ::commands::routed(specs(),
                            {
                                {"takes_list", &take_read<&cmd_list>},
                                {"takes_score", &take_read<&score_report>},
                                {.name = "takes_comp_auto",
                                 .handler = &take_timed_edit<&cmd_comp_auto>,
                                 .feature = &usage::counts_as<tembrix_analytics::FeatureKind::CompAuto>},
                                {"takes_comp_set", &take_timed_edit<&cmd_comp_set>},
                                {"takes_boundary", &take_timed_edit<&cmd_boundary>},
                                {"takes_select", &take_timed_edit<&cmd_select>},
                                {"takes_audition", &take_timed_edit<&cmd_audition>},
                                {"takes_flatten", &take_edit<&cmd_flatten>},
                                {"takes_unflatten", &take_timed_edit<&cmd_unflatten>},
                                {"takes_from_clips", &take_timed_edit<&cmd_from_clips>},
                                {"take_add", &take_timed_edit<&cmd_add>},
                                {"take_remove", &take_timed_edit<&cmd_remove>},
                                {"take_rename", &take_edit<&cmd_rename>},
                                {"take_set", &take_edit<&cmd_set_fields>},
                            });
}

}  // namespace commands::takes
