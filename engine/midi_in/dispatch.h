#pragma once
// The MIDI input module's commands: "midi_learn", "midi_learn_state", "midi_map_list",
// "midi_map_remove", "midi_map_add" and "midi_ctl_set".

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/engine/command_table.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands::midi_in {

// The command entry's hook for a control touched while learning (see route.h).
void on_touched(engine::Engine& engine, const model::MidiMap& target);

// The MIDI learn and mapping commands' records, with the core catalogue's schemas. Any thread,
// no lock held.
commands::CommandList command_list();

}  // namespace commands::midi_in
