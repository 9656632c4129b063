#pragma once
// Helpers shared by the Videz command handlers: finding a track's Videz, writing one value
// into a parameter map with the table's rules, and the step rows.

#include <optional>
#include <string>
#include <string_view>

#include "engine/model/param_map.h"
#include "engine/model/project.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands::videz {

// The handlers of the pattern and sound commands (pattern_cmds.cpp, preset_cmds.cpp).
CmdResult pattern_command(engine::Engine& engine, const Json& args, bool sequencer);
CmdResult presets_command(const Json& args);
CmdResult preset_save_command(engine::Engine& engine, const Json& args);
CmdResult audition_command(engine::Engine& engine, const Json& args);

// The track's instrument when it is a built-in Videz, else null.
const model::Plugin* videz_of(const model::Track& track);
model::Plugin* videz_of(model::Track& track);

// The track named by the required "track" argument, looked up in `project`.
util::Result<std::string> track_id(const model::Project& project, const Json& args);

// The track of the "track" argument and its Videz; without one the error is "track '<name>'
// has no Videz", followed by "; videz_patch puts one there" when `hint` is set.
struct Found {
  const model::Track* track;
  const model::Plugin* device;
};
util::Result<Found> find_videz(const model::Project& project, const Json& args, bool hint = true);

// Converts `value` for `name` and merges it; the map changes only on success.
util::Status set_value(dsp::ParamMap& params, std::string_view name, const Json& value);

// The preset name of a device's state, if any.
std::optional<std::string> state_preset(const model::Plugin& device);

// As one project edit, makes the state of the device `device_id` (a track's instrument, MIDI
// effect or effect chain, or the master chain) name `preset`; a missing device changes nothing.
CmdResult edit_state(engine::Engine& engine, std::string_view device_id, const std::string& preset);

}  // namespace commands::videz
