#pragma once
// Commands on effect chains: adding, removing and reordering inserts, and the device edit
// that fx_set ends in (bypass, isolation, built-in parameters). Any thread but an audio
// callback; each takes the engine lock itself.

#include <functional>
#include <optional>
#include <string>

#include "engine/engine/edit_reach.h"
#include "engine/model/param_map.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace model {
struct Plugin;
}

namespace commands {

CmdResult cmd_fx_add(engine::Engine& engine, const Json& args);
// What fx_add changes: the track its "target" names; the whole project when the device is
// keyed from another track (the key source may change) or goes on the master.
engine::EditReach fx_add_reach(const model::Project& project, const Json& args);
// The device is looked up on its target and changed in one edit.
CmdResult cmd_fx_remove(engine::Engine& engine, const Json& args);
CmdResult cmd_fx_move(engine::Engine& engine, const Json& args);
// What fx_move changes: the chain of the track its "target" names.
engine::EditReach fx_move_reach(const model::Project& project, const Json& args);
// What fx_remove changes: the same, while no track holds a hosted device; otherwise the whole
// project (the remove first writes every hosted device's settings into it).
engine::EditReach fx_remove_reach(const model::Project& project, const Json& args);

// Before a hosted device named by `plugin` on `target` moves in or out of its helper process,
// and without the engine lock held (loading may wait for the main thread): the live plugin's
// settings, and the new instance loaded with them and kept by the host for the edit's load
// (which then waits for nothing). The settings as the device stores them, or nothing when the
// device does not move.
std::optional<std::string> prepare_restart(engine::Engine& engine, std::string_view target,
                                           std::string_view plugin, bool isolate);

// The device change of fx_set on the device with `device_id`: "bypass" and "isolate" from
// `args`, the already-read built-in parameter values `params`, and the settings
// prepare_restart took for a device that moves in or out of its helper. Inside the command's
// edit, engine lock held.
CmdResult cmd_fx_bypass_isolate(engine::EngineState& state, const std::string& device_id, const Json& args,
                                const std::optional<dsp::ParamMap>& params,
                                const std::optional<std::string>& restart_state);

// Runs `edit` on the device with `device_id` as one project edit ("plugin vanished" when gone).
using PluginEdit = std::function<CmdResult(model::Plugin& device, const Json& args)>;
CmdResult edit_plugin(engine::Engine& engine, const std::string& device_id, const Json& args,
                      const PluginEdit& edit);

}  // namespace commands
