#pragma once
// The Tide command module: synth_patch programs the Tide of an instrument track (putting one
// there when the track plays another instrument), synth_describe reads it back, synth_presets
// and synth_tables list the factory presets and wavetables. Installed as the engine's route
// for the synth_ names.
//
// Any thread but an audio callback; each command takes the engine lock itself when it needs
// the project (synth_patch and synth_describe), the lists take none.

#include <string_view>

#include "engine/engine/command_table.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands::tide {

// The Tide commands' records, in catalogue order.
CommandList command_list();

}  // namespace commands::tide
