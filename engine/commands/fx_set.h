#pragma once
// fx_set: one device's parameters, bypass and isolation. Built-in parameters go into the
// project through the device edit; a running hosted plugin gets its (0..1) values at once.

#include <optional>
#include <string_view>

#include "engine/model/param_map.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

// Any thread but an audio callback; finds and changes the device in one edit under the engine lock.
CmdResult cmd_fx_set(engine::Engine& engine, const Json& args);

}  // namespace commands
