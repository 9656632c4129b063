#pragma once
// The four small operations through which the demo song builder changes the project: each
// sends one or two commands through Engine::command, reads the id of what was made and turns
// any failure into one sentence that names the failing command. Stateless; the caller's
// thread; each command takes the engine lock for its own duration only.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace app::demo {

// What demo_clip_import needs besides its arguments.
struct DemoContext {
  std::filesystem::path folder;  // the demo folder, where the clips' WAV files go
  engine::Engine& engine;
  // The demo's audio as an earlier build wrote it, when the build imports that instead.
  std::optional<std::filesystem::path> made = std::nullopt;
};

// The command's result, or "<name>: <error>".
util::Result<nlohmann::json> demo_command(engine::Engine& engine, std::string_view name, nlohmann::json args);

// track_add {kind, name, color}, then track_set {volume_db, pan}; gives the new track's id.
// Errors: "track_add: …", "no track id" (no track_set is sent then), "track_set: …".
util::Result<std::string> demo_track_add(engine::Engine& engine, std::string_view kind, std::string_view name,
                                         std::string_view colour, double volume_db, double pan);

// Writes the samples from start to end seconds (end held to the buffer) as "<name>.wav" in
// the demo folder, 48 kHz 16-bit, mono or, with `right`, stereo; samples clamped to ±1, times
// 32767, truncated. Then clip_import at `start` on the track and clip_set {name}; gives the
// clip's id. An end before the start writes an empty file; a `right` channel shorter than the
// range is refused ("the right channel is shorter than the left").
// With `ctx.made`, "<name>.wav" there is imported as it is, the samples are not read and
// nothing is written.
// Errors: the file writer's text, "clip_import: …", "no clip id", "clip_set: …".
util::Result<std::string> demo_clip_import(const DemoContext& ctx, std::string_view track_id,
                                           std::string_view name, std::span<const float> left, double start,
                                           double end,
                                           std::optional<std::span<const float>> right = std::nullopt);

// fx_add {target, type, params}; gives the device's id, or none when the result has no text
// id (not an error). Error: "fx_add: …".
util::Result<std::optional<std::string>> demo_fx_add(engine::Engine& engine, std::string_view target,
                                                     std::string_view type, const nlohmann::json& params);

}  // namespace app::demo
