#pragma once
// Commands on effect chains: adding, removing and reordering inserts, and the device edit
// that fx_set ends in (bypass, isolation, built-in parameters). Any thread but an audio
// callback; each takes the engine lock itself.

#include <functional>
#include <optional>
#include <string>

#include "engine/util/cmd_result.h"
#include "engine/model/param_map.h"

namespace engine {
class Engine;
}
namespace model {
struct Plugin;
}

namespace commands {

CmdResult cmd_fx_add(engine::Engine& engine, const Json& args);
// The device is looked up on its target and changed in one edit.
CmdResult cmd_fx_remove(engine::Engine& engine, const Json& args);
CmdResult cmd_fx_move(engine::Engine& engine, const Json& args);

// The device change of fx_set on the device with `device_id`: "bypass" and "isolate" from
// `args`, and the already-read built-in parameter values `params`. Inside the command's
// edit, engine lock held.
CmdResult fx_bypass_isolate(engine::EngineState& state, const std::string& device_id, const Json& args,
                            const std::optional<dsp::ParamMap>& params);

// Runs `edit` on the device with `device_id` as one project edit ("plugin vanished" when gone).
using PluginEdit = std::function<CmdResult(model::Plugin& device, const Json& args)>;
CmdResult edit_plugin(engine::Engine& engine, const std::string& device_id, const Json& args,
                      const PluginEdit& edit);

}  // namespace commands
