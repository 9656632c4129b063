#pragma once
// Handlers of the core command names (their records are in core_commands.cpp).
// Each takes the engine lock itself; edits go through commands::edit.

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

// Undo history and project.
CmdResult cmd_undo(engine::Engine& engine);
CmdResult cmd_redo(engine::Engine& engine);
CmdResult cmd_project_get(engine::Engine& engine);
CmdResult cmd_project_set(engine::Engine& engine, const Json& args);

// Transport and audio devices.
CmdResult cmd_transport_play(engine::Engine& engine, const Json& args);
CmdResult cmd_transport_stop(engine::Engine& engine);
CmdResult cmd_transport_seek(engine::Engine& engine, const Json& args);
CmdResult cmd_transport_record(engine::Engine& engine, const Json& args);
CmdResult cmd_audio_devices(engine::Engine& engine);
CmdResult cmd_audio_configure(engine::Engine& engine, const Json& args);
CmdResult cmd_audio_control_panel(engine::Engine& engine);
CmdResult cmd_midi_devices(engine::Engine& engine);
CmdResult cmd_transport_set(engine::Engine& engine, const Json& args);

}  // namespace commands
