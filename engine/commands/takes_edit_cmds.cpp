// Gathering clips into a take group, adding and removing takes, and a take's name, colour,
// rating and gain.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/clip_import.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/takes_cmds.h"
#include "engine/commands/takes_handlers.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/takes/take_group.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace takes::commands {

// The takes of the document and their scoring.

namespace {

namespace support = ::commands::support;
using ::commands::arg_f64;
using ::commands::arg_member;
using ::commands::arg_str;

// The take name a gathered clip gives its take.
std::string take_name_for(const model::Clip& c, std::size_t n) {
  // A clip called "Lead TAKE 3" keeps its name, while one called "Vox" becomes "Take 2" when n is
  // 2.
  if (util::unicode_lower(c.name).find("take") != std::string::npos) return c.name;
  return "Take " + std::to_string(n);
}

// Shared by the rename and the set commands; rename only makes the name compulsory. It writes
// straight into the project's take, without a copy, so the checks that can fail come before the
// first field is written.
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
    // A blank colour clears the take's colour, while leaving the argument out keeps it.
    if (util::trim_ascii(*color).empty()) {
      t.color.reset();
    } else {
      t.color = *color;
    }
  }
  // The cast drops the fraction after clamping, so 3.7 is stored as 3 and 9 as 5.
  if (auto rating = arg_f64(args, "rating"))
    t.rating = static_cast<std::uint8_t>(support::clamp(*rating, 0, 5));
  if (auto gain = arg_f64(args, "gain_db")) t.gain_db = support::clamp(*gain, -24, 24);
  return described(state.project, *place);
}

// Whether clip i of a track's clips is one to gather: within start..end when either is given,
// else overlapping another clip of the track by more than 1e-6 s.
bool stacked_on_track(const std::vector<model::Clip>& cs, std::size_t i, std::optional<double> from,
                      std::optional<double> to) {
  const model::Clip& c = cs[i];
  // Clips that only touch the range are left out: for 4 to 8 s, a clip at 2 to 4 s or 8 to 10 s
  // does not count, but one at 3 to 5 s does. With only an end given, the range starts at 0.
  if (from || to) return (!to || c.start < *to) && c.start + c.length > from.value_or(0.0);
  for (std::size_t j = 0; j < cs.size(); ++j) {
    const model::Clip& o = cs[j];
    // Clips laid end to end, such as 0 to 4 s and 4 to 8 s, are not stacked, even if rounding
    // makes them overlap by a hair.
    if (j != i && c.start < o.start + o.length - 1e-6 && o.start < c.start + c.length - 1e-6) return true;
  }
  return false;
}

}  // namespace

// Turns the first clip into the take group, adds the others to it as takes, then erases those
// clips from the track. Every check that can fail comes before group_of_one, the first step that
// changes the project, so a refused call leaves the clips as they were.
CmdResult cmd_from_clips(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  model::Project& p = state.project;
  std::vector<std::string> ids;
  std::optional<std::size_t> ti;
  const Json* clips = arg_member(args, "clips");
  // An empty list counts as no list, and the track argument is tried instead.
  if (clips != nullptr && clips->is_array() && !clips->empty()) {
    for (const Json& v : *clips) {
      if (!v.is_string()) return util::fail("clips must be clip ids");
      const std::string id = v.get<std::string>();
      auto place = p.find_clip(id);
      if (!place) return util::fail("no clip '" + id + "'");
      // The first clip named fixes the track that the rest must be on.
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
      if (stacked_on_track(cs, i, from, to)) ids.push_back(cs[i].id);
    }
  } else {
    return util::fail("give clips (ids) or a track");
  }
  // A clip named twice counts once, at its first place.
  std::vector<std::string> distinct;
  // The order is kept because it has meaning: the first id becomes the group clip, and the rest
  // become takes in this sequence.
  for (std::string& id : ids) {
    if (std::find(distinct.begin(), distinct.end(), id) == distinct.end()) distinct.push_back(std::move(id));
  }
  ids = std::move(distinct);
  model::Track& track = p.tracks[*ti];
  if (ids.size() < 2) {
    return util::fail("need at least two clips on '" + track.name +
                      "' that overlap in time to make takes from");
  }
  // Finds the clip by id on every call, so it does not depend on a stored position. Every id was
  // found on this track, so only the clip index is needed; the id must still exist.
  auto clip_of = [&](const std::string& id) -> model::Clip& { return track.clips[p.find_clip(id)->second]; };
  const model::ClipKind kind = clip_of(ids.front()).kind;
  // Every clip's kind is tested before any is tested for a flattened comp.
  for (const std::string& id : ids) {
    if (clip_of(id).kind != kind) return util::fail("audio and MIDI clips cannot share a take group");
  }
  for (const std::string& id : ids) {
    const model::Clip& c = clip_of(id);
    if (c.takes && c.takes->flat_at)
      return util::fail("one of those is a flattened comp — takes_unflatten it first");
  }
  model::Clip& g = clip_of(ids.front());
  // The group keeps the first clip's id, which is copied here to find the clip again after the
  // steps below.
  const std::string group_id = g.id;
  group_of_one(g, take_name_for(g, 1), map);
  // The group clip's gain goes into its takes (a plain clip's one take, or every take of a
  // group it held already), so that it does not reach the takes gathered into it.
  for (Take& t : g.takes->takes) t.gain_db += g.gain_db;
  // Cleared once it has been added to the takes, or it would count twice: a clip at -3 dB with a
  // take at 0 dB ends as a clip at 0 dB with a take at -3 dB.
  g.gain_db = 0.0;
  for (std::size_t i = 1; i < ids.size(); ++i) {
    // A copy, so the source stays unchanged while takes are added to the group.
    const model::Clip c = clip_of(ids[i]);
    model::Clip& group = clip_of(group_id);
    // A plain clip becomes one take at its own place on the timeline, with its trim, gain, notes
    // and controller data.
    if (!c.takes) {
      Take t;
      t.id = model::new_id("take");
      t.name = take_name_for(c, group.takes->takes.size() + 1);
      t.asset = c.asset;
      t.length = c.length;
      t.offset = c.offset;
      t.gain_db = c.gain_db;
      t.notes = c.notes;
      t.ctl = c.ctl;
      add_take(group, std::move(t), c.start);
    } else {
      // A clip that is itself a group hands over all its takes, but its comp is not carried along.
      // A take at 1 s in a clip that starts at 10 s with offset 2 s goes to 9 s on the timeline.
      for (const Take& source : c.takes->takes) {
        Take t = source;
        // A fresh id, so that the copied take does not share one with its source.
        t.id = model::new_id("take");
        t.gain_db += c.gain_db;  // its clip's gain stays with it
        add_take(group, std::move(t), source.start + c.start - c.offset);
      }
    }
  }
  model::Clip& group = clip_of(group_id);
  TakeGroup& tg = *group.takes;
  // The new comp is the last take from start to end, replacing any comp the first clip had. It is
  // set after all takes are in, so the group's final length and take count are used.
  tg.comp = {Seg{0.0, tg.length, tg.takes.empty() ? 0 : tg.takes.size() - 1, 0.0}};
  fix(tg);
  group.name = track.name + " takes";
  group.fade_in = 0.0;
  group.fade_out = 0.0;
  refresh_midi(group, map);
  std::vector<std::size_t> gone;
  // Indexes are collected before anything is erased, while they are all still right.
  for (std::size_t i = 1; i < ids.size(); ++i) gone.push_back(p.find_clip(ids[i])->second);
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  // Erases from the highest index down, since each erase shifts the clips after it: with 2 and 5
  // to go, removing 2 first would make 5 point at the wrong clip.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    if (track.clips[*it].id != group_id)
      track.clips.erase(track.clips.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  // Looked up again because erasing earlier clips moves the group: from index 3 it drops to 2 when
  // clip 1 goes.
  return described(p, *p.find_clip(group_id));
}

CmdResult cmd_add(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  model::Project& p = state.project;
  const auto text = arg_str(args, "target");
  if (!text) return util::fail("missing 'target'");
  // A clip id is tried directly first, because target refuses an ordinary clip, which this command
  // accepts and turns into a group. Other names go through target.
  std::optional<Place> place = p.find_clip(*text);
  if (!place) {
    auto found = target(p, args);
    if (!found) return util::fail(found.error());
    place = *found;
  }
  // Tested before the import, so a refused MIDI clip does not bring in an audio file first.
  if (p.tracks[place->first].clips[place->second].kind == model::ClipKind::midi) {
    return util::fail("audio files become takes of audio regions");
  }
  const auto path = arg_str(args, "path");
  if (!path) return util::fail("missing 'path'");
  auto asset = ::commands::import_audio_file(state, *path);
  if (!asset) return util::fail(asset.error());
  const model::Asset& a = p.assets.at(*asset);
  model::Clip& clip = p.tracks[place->first].clips[place->second];
  // An ordinary clip is made a group here, so the check and the take count below have a group to
  // read.
  group_of_one(clip, "Take 1", map);
  if (auto editable = editable_group(clip); !editable) return util::fail(editable.error());
  // The new take's number, counted before it is added: a group of two gets "Take 3".
  const std::size_t n = clip.takes->takes.size() + 1;
  double at = clip.start - group_origin_offset(clip);
  if (auto start = arg_f64(args, "start")) at = *start;
  // Applies to a given start as well as to the default, so a start of -1 places the take at 0.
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
  if (auto editable = editable_group(f.clip); !editable) return util::fail(editable.error());
  // A group keeps at least one take, so this is refused before the take argument is even read.
  if (f.group.takes.size() < 2)
    return util::fail("this is the only take — delete the clip instead (clip_delete)");
  auto k = take_arg(f.group, arg_member(args, "take"));
  if (!k) return util::fail(k.error());
  // Copied before the removal, as the answer still needs the name once the take is gone.
  const std::string name = f.group.takes[*k].name;
  remove_take(f.group, *k);
  refresh_midi(f.clip, map);
  Json out = described(state.project, *place);
  out["removed"] = name;
  return out;
}

CmdResult cmd_rename(engine::EngineState& state, const Json& args) { return cmd_set(state, args, true); }

CmdResult cmd_set_fields(engine::EngineState& state, const Json& args) { return cmd_set(state, args, false); }

}  // namespace takes::commands
