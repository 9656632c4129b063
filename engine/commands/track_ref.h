#pragma once
// Naming tracks in command arguments, and names for new tracks. The caller holds the engine
// lock; nothing here changes the project.

#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace engine {
struct EngineState;
}
namespace model {
struct Project;
struct Clip;
struct Track;
}  // namespace model

namespace commands {

// A track reference is a track's exact id, else its name compared after Unicode
// lower-casing (not trimmed). Errors: "no track '<ref>'. Tracks: <name> (<id>), ..." and
// "several tracks are named '<ref>' — use the track id".
util::Result<std::string> resolve_track(const model::Project& project, std::string_view reference);
// The same in the engine's project, the track itself: an exact id is looked up where the live
// session places it first (checked against the project); the same errors.
util::Result<model::Track*> resolve_track_mut(engine::EngineState& state, std::string_view reference);

// `wanted` when no track has that name (ignoring ASCII case), else "<wanted> <n>" from 2.
std::string free_track_name(const model::Project& project, std::string_view wanted);

// "<base> <n>" for the first n from 1 that no track uses (ignoring ASCII case).
std::string unique_track_name(const model::Project& project, std::string_view base);

// Ids of the audio clips of a clip list, in list order.
std::vector<std::string> audio_clip_ids(const std::vector<model::Clip>& clips);

}  // namespace commands
