// Listing take groups, choosing the take that plays and auditioning one.

#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/takes_cmds.h"
#include "engine/commands/takes_handlers.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/takes/take_group.h"
#include "engine/util/unicode.h"

namespace takes::commands {

// The takes of the document and their scoring.

namespace {

using ::commands::arg_member;
using ::commands::arg_str;

// Recognises the ways of asking for the comp instead of a take: an absent or null value, the
// number 0, an empty string, or one of the three words in any case. Anything else, including the
// string "0", is left for take_arg to judge.
bool is_no_take(const Json* v) {
  if (v == nullptr || v->is_null()) return true;
  if (v->is_number()) return v->get<double>() == 0;
  if (!v->is_string()) return false;
  const std::string s = util::unicode_lower(v->get<std::string>());
  return s.empty() || s == "off" || s == "none" || s == "comp";
}

}  // namespace

// The target is tried as a clip id first and as a track reference only when no clip matches.
// Without a target, every track is listed.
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
      // A clip that exists but has no group gives an empty list with the explanatory note, not an
      // error.
      if (t.clips[place->second].takes) groups.push_back(group_json(t, t.clips[place->second]));
    } else {
      auto id = ::commands::resolve_track(p, *text);
      if (!id) return util::fail(id.error());
      list_track(p.tracks[*track_index(p, *id)]);
    }
  } else {
    for (const model::Track& t : p.tracks) list_track(t);
  }
  // Read before groups is moved into the answer below; afterwards the array could no longer tell
  // whether it had entries.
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
  // Both this check and the reading of the take number come before the first change, so a refused
  // command leaves the group as it was.
  if (auto editable = editable_group(f.clip); !editable) return util::fail(editable.error());
  auto k = take_arg(f.group, arg_member(args, "take"));
  if (!k) return util::fail(k.error());
  // The whole comp is replaced by one segment from zero to the group's length, with no crossfade.
  // Earlier segments are not kept.
  f.group.comp = {Seg{0.0, f.group.length, *k, 0.0}};
  // A solo left on would be heard in place of the take just chosen.
  f.group.audition.reset();
  // The comp is put in order before refresh_midi derives the clip's notes from the group.
  fix(f.group);
  refresh_midi(f.clip, map);
  return described(state.project, *place);
}

// Solos a take without touching the comp, so clearing the audition brings back the same segments
// as before.
CmdResult cmd_audition(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  Found f = at_place(state.project, *place);
  if (auto editable = editable_group(f.clip); !editable) return util::fail(editable.error());
  const Json* v = arg_member(args, "take");
  if (is_no_take(v)) {
    f.group.audition.reset();
  } else {
    auto k = take_arg(f.group, v);
    if (!k) return util::fail(k.error());
    // Stored as a 0-based index; group_json adds one when it reports it.
    f.group.audition = *k;
  }
  // Needed after switching the solo off as well as on, because either changes what a MIDI clip
  // should sound.
  refresh_midi(f.clip, map);
  return described(state.project, *place);
}

}  // namespace takes::commands
