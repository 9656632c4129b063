#pragma once
// Looking into devices and the plugin host: parameter lists, hosted plugin health, the
// plugin's own window, scanning and the list of what can be added, and adding an EQ band.
// Any thread but an audio callback; each takes the engine lock itself.

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

CmdResult cmd_fx_params(engine::Engine& engine, const Json& args);
CmdResult cmd_fx_reload(engine::Engine& engine, const Json& args);
CmdResult cmd_fx_open_editor(engine::Engine& engine, const Json& args);
CmdResult cmd_eq_band_add(engine::Engine& engine, const Json& args);
CmdResult cmd_plugins_scan(engine::Engine& engine, const Json& args);
CmdResult cmd_plugins_list(engine::Engine& engine, const Json& args);

}  // namespace commands
