#pragma once
// Finding device chains and devices by id in the project the way the commands name them.
// Callers hold the engine lock. Devices on a target, clips by id and new device records come
// from the engine's own lookups (included here).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine/lookups.h"
#include "engine/engine/new_device.h"
#include "engine/model/param_map.h"
#include "engine/model/project.h"
#include "engine/util/result.h"

namespace engine {

struct EngineState;

// The effect chain of a target for editing: "master" (exact) or a track's chain.
util::Result<std::vector<model::Plugin>*> chain_of_target(model::Project& project, std::string_view target);

// The first device with this id: per track instrument, MIDI effect, chain; then the master.
model::Plugin* plugin_by_id_mut(model::Project& project, std::string_view id);
// The same in the engine's project, looked up first where the live session places the device.
model::Plugin* plugin_by_id_mut(EngineState& state, std::string_view id);

}  // namespace engine
