#pragma once
// The controls track_set and fx_set move, as MIDI learn maps them: the fields of their
// records' `learn`. Each takes the engine lock: callers must not hold it.

#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "engine/model/midi_map.h"

namespace engine {
class Engine;
}

namespace commands {

// The first of volume_db, pan, mute, solo and armed (not on a bus) that `args` sets on its
// "track", with the control's range; none when the track or every such key is missing.
std::optional<model::MidiMap> track_set_target(engine::Engine& engine, const nlohmann::json& args);

// The one parameter `args` sets in "params" on the device "plugin" of "target", with the
// parameter's range and scaling (0..1 on a hosted plugin); none for several parameters, a
// device that cannot be found, or a parameter the device does not have.
std::optional<model::MidiMap> fx_set_target(engine::Engine& engine, const nlohmann::json& args);

}  // namespace commands
