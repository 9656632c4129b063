#include "engine/commands/clip_paste.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/clip_cmds.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"
#include "engine/model/json_value.h"
#include "engine/tempo/tempo_record.h"

namespace commands::clip_paste {

namespace s = commands::support;
using commands::CmdResult;
using commands::Json;

namespace {

// The first audio the clip plays or keeps that the project does not hold, if any.
const std::string* missing_audio(const model::Project& project, const model::Clip& clip) {
  const auto absent = [&](const std::string& id) { return project.assets.find(id) == project.assets.end(); };
  if (clip.asset && absent(*clip.asset)) return &*clip.asset;
  if (clip.original_asset && absent(*clip.original_asset)) return &*clip.original_asset;
  if (clip.stretch) {
    if (absent(clip.stretch->source_asset)) return &clip.stretch->source_asset;
    if (absent(clip.stretch->rendered_asset)) return &clip.stretch->rendered_asset;
  }
  if (clip.takes)
    for (const ::takes::Take& t : clip.takes->takes)
      if (t.asset && absent(*t.asset)) return &*t.asset;
  return nullptr;
}

// Clips closer than this count as touching, not overlapping; what would be left of a clip
// beyond the pasted one that is narrower than a clip split allows goes with the rest.
constexpr double k_touch = 1e-6;
constexpr double k_sliver = 0.0001;

// Makes room on `clips` for a clip over [from, to): the pasted clip lies on top, so a clip
// under it is cut back to its edge, removed when it lies wholly inside, or split in two
// around it when it reaches past both edges. What was done, clip by clip.
Json make_room(std::vector<model::Clip>& clips, double from, double to, const tempo::TempoMap& map) {
  Json under = Json::array();
  std::vector<model::Clip> kept;
  kept.reserve(clips.size() + 1);
  for (model::Clip& old : clips) {
    const double start = old.start, end = old.start + old.length;
    if (!(start < to - k_touch && from < end - k_touch)) {
      kept.push_back(std::move(old));
      continue;
    }
    const bool head = start<from - k_sliver, tail = end> to + k_sliver;
    Json what = {{"clip", old.id}, {"name", old.name}};
    // A fade of the old clip is kept as far as the shorter piece holds it.
    const auto fit = [](model::Clip& piece) {
      piece.fade_in = std::min(piece.fade_in, piece.length);
      piece.fade_out = std::min(piece.fade_out, piece.length - piece.fade_in);
    };
    if (head && tail) {
      model::Clip after = split_off(old, to, map);
      (void)split_off(old, from, map);
      what["did"] = "split";
      what["piece"] = after.id;
      fit(old);
      fit(after);
      kept.push_back(std::move(old));
      kept.push_back(std::move(after));
    } else if (head) {
      (void)split_off(old, from, map);
      what["did"] = "trimmed";
      fit(old);
      kept.push_back(std::move(old));
    } else if (tail) {
      model::Clip after = split_off(old, to, map);
      after.id = old.id;
      what["did"] = "trimmed";
      fit(after);
      kept.push_back(std::move(after));
    } else {
      what["did"] = "removed";
    }
    under.push_back(std::move(what));
  }
  clips = std::move(kept);
  return under;
}

bool fits(model::ClipKind clip, model::TrackKind track) {
  return (clip == model::ClipKind::audio && track == model::TrackKind::audio) ||
         (clip == model::ClipKind::midi && track == model::TrackKind::instrument);
}

CmdResult cmd_clip_paste(engine::Engine& engine, std::string_view, const Json& args) {
  auto reference = commands::req_str(args, "track");
  if (!reference) return util::fail(reference.error());
  auto start = commands::req_f64(args, "start");
  if (!start) return util::fail(start.error());
  const Json* object = commands::arg_member(args, "clip");
  if (object == nullptr || !object->is_object()) return util::fail("missing object 'clip'");
  auto read = model::from_json<model::Clip>(*object);
  if (!read) return util::fail("clip: " + read.error());
  model::Clip clip = std::move(*read);
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto id = commands::resolve_track(st.project, *reference);
    if (!id) return util::fail(id.error());
    model::Track& track = *st.project.track_mut(*id);
    if (!fits(clip.kind, track.kind))
      return util::fail("audio clips live on audio tracks and MIDI clips on instrument tracks");
    if (const std::string* asset = missing_audio(st.project, clip))
      return util::fail("the clip plays audio this project does not hold ('" + *asset + "')");
    clip.id = model::new_id("clip");
    clip.start = std::max(*start, 0.0);
    Json out = model::to_json(clip);
    out["under"] = make_room(track.clips, clip.start, clip.start + clip.length, tempo::map_of(st.project));
    track.clips.push_back(std::move(clip));
    return out;
  });
}

}  // namespace

::commands::CommandList command_list() {
  using commands::schema_prop;
  return {
      {.spec = commands::schema_object(
           "clip_paste",
           "Paste a copy of a clip onto a track: `clip` is a clip object as project_get lists it (it need "
           "not "
           "exist any more), `start` where the copy begins. The copy gets a new id; audio clips go on audio "
           "tracks and MIDI clips on instrument tracks, and the audio they play must be in the project. The "
           "copy "
           "lies on top: a clip of the track "
           "under it is cut back to its edge, removed when it lies wholly inside, or split in two around it; "
           "`under` lists each with what was done (trimmed, removed, split, with the new piece's id).",
           Json{{"track", schema_prop("string", "Track id or name")},
                {"start", schema_prop("number", "Seconds")},
                {"clip", schema_prop("object", "The clip to copy, as the clip lists give it")}},
           {"track", "start", "clip"}, false),
       .handler = &cmd_clip_paste}};
}

}  // namespace commands::clip_paste
