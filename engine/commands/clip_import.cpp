/*
 * Turns a path given to a command into the id of a project asset. The path is expanded first and
 * compared with the assets the project already holds; for a new path the file is decoded, its
 * samples go into the engine state's audio map and its description into the project, both under
 * one id.
 */
#include "engine/commands/clip_import.h"

#include <cmath>

#include "engine/engine/engine.h"
#include "engine/media/load.h"
#include "engine/model/ids.h"
#include "engine/platform/shellexpand.h"

namespace commands {

std::string file_stem_name(std::string_view path, std::string_view fallback) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::string(fallback);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(last);
  return std::string(last.substr(0, dot));
}

util::Result<std::string> import_audio_file(engine::EngineState& state, std::string_view path) {
  const util::Result<std::string> given = engine::command_path(path);
  if (!given) return util::fail(given.error());
  const std::string& expanded = *given;
  for (const auto& [id, asset] : state.project.assets) {
    if (asset.path == expanded) return id;
  }
  // Decoding comes before the first change to the state, so a file that fails to load leaves
  // nothing behind.
  auto loaded = assets::load(expanded, state.sample_rate);
  if (!loaded) return util::fail(loaded.error());
  const assets::AudioData& data = *loaded->audio;
  model::Asset asset;
  asset.id = model::new_id("ast");
  asset.name = file_stem_name(expanded, "audio");
  asset.path = expanded;
  asset.sample_rate = loaded->file_rate;
  asset.frames = data.frames();
  // Frames count at the engine rate while sample_rate keeps the file's own: 96000 frames at an
  // engine rate of 48000 last 2 s, even from a 44100 Hz file.
  asset.duration = static_cast<double>(asset.frames) / state.sample_rate;
  asset.channels = static_cast<std::uint32_t>(data.channels.size());
  auto source = std::make_shared<graph::AudioSource>();
  source->channels = data.channels;
  source->sample_rate = state.sample_rate;
  state.audio[asset.id] = std::move(source);
  // Copied out first, because the asset is moved from on the next line.
  std::string id = asset.id;
  state.project.assets.emplace(id, std::move(asset));
  return id;
}

}  // namespace commands
