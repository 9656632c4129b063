#pragma once
// Track duplication and insert copies: track_duplicate copies a whole track with its devices,
// routing, automation and clips; fx_copy copies (or moves) one insert onto other chains.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/track.h"
#include "engine/util/cmd_result.h"

namespace model {
struct Project;
}

namespace engine {
class Engine;
struct EngineState;

// Old device id to new device id, for the devices one track copy made anew.
using IdMap = std::unordered_map<std::string, std::string>;

// A copy of `source` with new ids for itself and its devices, named "<name> copy", without
// clips or automation, never soloed, armed or monitoring. Not added to the project.
std::pair<model::Track, IdMap> track_copy(const EngineState& state, const model::Track& source);

}  // namespace engine

namespace commands::track_clone {

// Adds the duplicate of the track with id `track_id` right after it; its id.
util::Result<std::string> duplicate(engine::EngineState& state, const std::string& track_id,
                                    const std::optional<std::string>& name, bool clips, bool automation);

// A copy of a device record with a new id.
model::Plugin copy_plugin(const engine::EngineState& state, const model::Plugin& device);
// copy_plugin, with the entry old id to new id added to `ids`.
model::Plugin copy_plugin_mapped(const engine::EngineState& state, engine::IdMap& ids,
                                 const model::Plugin& device);
// Each device of `chain` copied with copy_plugin_mapped, in order.
std::vector<model::Plugin> copy_chain(const engine::EngineState& state, engine::IdMap& ids,
                                      const std::vector<model::Plugin>& chain);
// The clips in order, each with a new id.
std::vector<model::Clip> copy_clips(const std::vector<model::Clip>& clips);

// "master" for the text "master" in any letter case, else the resolved track id.
util::Result<std::string> resolve_target(const model::Project& project, std::string_view text);
// "Master", the track's name, or the key itself.
std::string target_label(const model::Project& project, std::string_view key);

// The module's command records, in catalogue order.
::commands::CommandList command_list();

}  // namespace commands::track_clone
