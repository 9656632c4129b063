#pragma once
// "vocal_tune": puts a Vocal Tune on a singer's track, or adjusts the one already there, in
// the words a user or the assistant would use (a style, a key, a MIDI track to follow), as one
// undo step. Also reads the MIDI source that a Tune or Doder keeps in its state.

#include <optional>
#include <string>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace model {
struct Plugin;
struct Project;
}  // namespace model

namespace tune_cmd {

// The track id under "midi_from" in the device's state, or none. Any thread.
std::optional<std::string> midi_from(const model::Plugin& device);

// The device summary of a Tune, its key and scale resolved against the project's.
commands::Json summary(const model::Plugin& device, const model::Project& project, double sample_rate);

commands::CmdResult vocal_tune(engine::Engine& engine, const commands::Json& args);

::commands::CommandList command_list();

}  // namespace tune_cmd
