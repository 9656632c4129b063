// Flattening a comp into one asset the clip plays, and bringing the take lanes back.

#include <nlohmann/json.hpp>

#include "engine/commands/clip_import.h"
#include "engine/commands/takes_cmds.h"
#include "engine/commands/takes_handlers.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/project.h"
#include "engine/takes/comp_compile.h"
#include "engine/takes/take_group.h"

namespace takes::commands {

// The takes of the document and their scoring.

util::Result<bool> flatten(engine::EngineState& state, std::string_view clip_id) {
  // Flattening runs in two stages: audio is rendered and stored first, and only then is the clip
  // changed, so a failed render or store returns with the clip still playing its take lanes. A
  // MIDI clip has nothing to render and goes straight to the bookkeeping at the end.
  auto place = state.project.find_clip(clip_id);
  if (!place) return util::fail("no clip '" + std::string(clip_id) + "'");
  model::Clip& clip = state.project.tracks[place->first].clips[place->second];
  // Having nothing to flatten is reported as false, not as an error; cmd_flatten turns that false
  // into a message.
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
  // The old offset is kept in flat_at, which doubles as the "flattened" mark, so it must be saved
  // before offset is zeroed. An offset of 1.5 becomes flat_at 1.5 and offset 0.
  c.takes->flat_at = c.offset;
  c.takes->audition.reset();
  c.offset = 0.0;
  return true;
}

CmdResult cmd_flatten(engine::EngineState& state, const Json& args) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  // A copy of the id, so the view passed to flatten does not point into the clip being changed.
  const std::string id = state.project.tracks[place->first].clips[place->second].id;
  auto done = flatten(state, id);
  if (!done) return util::fail(done.error());
  if (!*done) return util::fail("already flattened");
  const model::Clip& c = state.project.tracks[place->first].clips[place->second];
  return Json{{"clip", c.id},
              {"flattened", true},
              {"asset", c.asset ? Json(*c.asset) : Json(nullptr)},
              {"takes_kept", c.takes->takes.size()},
              {"note", "plays as an ordinary clip now; takes_unflatten restores the take lanes"}};
}

CmdResult cmd_unflatten(engine::EngineState& state, const Json& args, const tempo::TempoMap& map) {
  auto place = target(state.project, args);
  if (!place) return util::fail(place.error());
  Found f = at_place(state.project, *place);
  if (!f.group.flat_at) return util::fail("this take group is not flattened");
  // Added rather than assigned, so a trim made while flat survives: flat_at 1.5 and a present
  // offset of 0.5 give 2.0.
  f.clip.offset += *f.group.flat_at;
  f.group.flat_at.reset();
  if (f.clip.kind == model::ClipKind::audio) {
    // The rendered asset goes, and with it the original asset, its offset and the tuning, whatever
    // they were set to while the clip was flat. The takes themselves were never touched.
    f.clip.asset.reset();
    f.clip.original_asset.reset();
    f.clip.original_offset.reset();
    f.clip.tune.reset();
  }
  // Runs last because it has to see the restored offset and the cleared flat_at.
  refresh_midi(f.clip, map);
  return described(state.project, *place);
}

}  // namespace takes::commands
