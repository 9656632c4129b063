#pragma once
// fx_set: one device's parameters, bypass and isolation. Built-in parameters go into the
// project through the device edit; a running hosted plugin gets its (0..1) values at once.

#include <optional>
#include <string_view>

#include "engine/engine/edit_reach.h"
#include "engine/model/param_map.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

// Any thread but an audio callback; finds and changes the device in one edit under the engine lock.
CmdResult cmd_fx_set(engine::Engine& engine, const Json& args);
// What fx_set changes: the track its "target" names (a hosted plugin's live values written as
// automation go to that track's lanes); the whole project for the master's devices.
engine::EditReach fx_set_reach(const model::Project& project, const Json& args);

}  // namespace commands
