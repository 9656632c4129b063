#pragma once
// Helpers of command handlers on the engine's working state: a clip by id, a clip's audio as
// it sounds, a device on a track or the master by a loose name, and storing rendered audio as
// a new asset. The caller holds the engine lock; none of them locks, publishes a plan or
// pushes an undo step. Their error texts reach the user as the command's error.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/graph/audio_source.h"
#include "engine/model/plugin.h"
#include "engine/util/result.h"

namespace model {
struct Clip;
struct Project;
}  // namespace model

namespace engine {

struct EngineState;

// The audio of a clip at the engine rate, from the clip's start to its end.
struct ClipAudio {
  std::vector<std::vector<float>> channels;
  // The decoded asset the samples were cut from; for a clip rendered from takes an empty
  // one-channel source at the engine rate.
  graph::AudioPtr source;
  std::uint64_t from = 0;  // frames into `source`
  std::uint64_t to = 0;    // frame after the last
};

// Where the first clip in track order with exactly this id stands: (track index, clip
// index); "no clip '<id>'" otherwise.
util::Result<std::pair<std::size_t, std::size_t>> clip_place(const model::Project& project,
                                                             std::string_view id);
// That clip itself.
util::Result<const model::Clip*> clip_by_id(const model::Project& project, std::string_view id);
util::Result<model::Clip*> clip_by_id_mut(model::Project& project, std::string_view id);
// The same two in the engine's project, the clip's track looked up where the live session
// places it (checked against the project), else by scan; the same errors.
util::Result<std::pair<std::size_t, std::size_t>> clip_place(const EngineState& state, std::string_view id);
util::Result<model::Clip*> clip_by_id_mut(EngineState& state, std::string_view id);

util::Result<ClipAudio> clip_audio(const EngineState& state, std::string_view clip_id);
// The frames of `audio` from `offset` to `offset + length` seconds at `rate`, each end
// truncated to a whole frame and kept within the first channel.
ClipAudio audio_between(const graph::AudioPtr& audio, double offset, double length, double rate);

// A copy of a device on "master" or a track (by id or name), found by the name "instrument",
// an exact id, or its type or display name in any letter case.
util::Result<model::Plugin> plugin_on(const model::Project& project, std::string_view target,
                                      std::string_view name);
// The same in the engine's project, a track given by its id looked up where the live session
// places it.
util::Result<model::Plugin> plugin_on(const EngineState& state, std::string_view target,
                                      std::string_view name);

// Writes the channels as a 32-bit float WAV file named after `name` in `folder`, adds the
// asset to the project and its audio to the engine's table; returns the new asset id. The
// project and table change only after the file was written.
util::Result<std::string> store_rendered_audio(EngineState& state, std::string_view name,
                                               std::vector<std::vector<float>> channels,
                                               const std::filesystem::path& folder);
// The same under a given asset id; without a folder no file is written and the asset's path
// stays empty (audio that lives only for the length of a command).
util::Status store_audio_as(EngineState& state, const std::string& id, std::string_view name,
                            graph::AudioPtr audio, const std::filesystem::path* folder);

// The two halves of store_audio_as, for callers that write several files at once: the file
// the store gives asset `id` named `name` in `folder`; writing the channels there in the
// store's form (any thread; a file cut short by a failure is removed; the store's error
// texts); and adding an asset whose file is already written at `path` (empty: none).
std::filesystem::path stored_audio_path(const std::filesystem::path& folder, std::string_view name,
                                        std::string_view id);
util::Status write_stored_audio(const std::filesystem::path& path,
                                const std::vector<std::vector<float>>& channels, double sample_rate);
void register_stored_audio(EngineState& state, const std::string& id, std::string_view name,
                           graph::AudioPtr audio, const std::filesystem::path& path);

// The "audio" folder of a saved project, or the unsaved projects' audio folder in the library.
// Not created here.
std::filesystem::path project_audio_dir(const EngineState& state);

// Letters and digits of any script and "-" stay, every other character becomes "_"; the
// number of characters stays the same.
std::string safe_file_stem(std::string_view text);

}  // namespace engine
