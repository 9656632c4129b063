/*
 * Gives a clip newly rendered audio in three steps: flatten its takes, store the channels as an
 * asset, then repoint the clip. A step that fails ends the call with its error, and the clip's
 * audio fields change last.
 */
#include "engine/commands/clip_render.h"

#include "engine/commands/takes_cmds.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/project.h"

namespace engine {

util::Result<std::string> save_clip_render(EngineState& state, std::string_view clip_id,
                                           std::vector<std::vector<float>> channels, std::string_view label) {
  if (auto flat = takes::commands::flatten(state, clip_id); !flat) return util::fail(flat.error());
  auto found = clip_by_id(state.project, clip_id);
  if (!found) return util::fail(found.error());
  const std::string name = (*found)->name + " " + std::string(label);
  auto asset = store_rendered_audio(state, name, std::move(channels), project_audio_dir(state));
  if (!asset) return util::fail(asset.error());
  // Storing added an asset: look the clip up again rather than trust the old pointer.
  auto again = clip_by_id_mut(state.project, clip_id);
  if (!again) return util::fail(again.error());
  model::Clip& clip = **again;
  // Set on the first render alone: after a denoise and then a reverse, original_asset still names
  // the audio from before the denoise. The offset is saved with it, since it counts into that
  // audio.
  if (!clip.original_asset) {
    clip.original_asset = clip.asset;
    clip.original_offset = clip.offset;
  }
  clip.asset = *asset;
  clip.offset = 0.0;
  clip.tune.reset();
  return *asset;
}

}  // namespace engine
