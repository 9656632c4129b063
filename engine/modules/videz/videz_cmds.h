#pragma once
// The Videz command module: videz_patch programs the Videz of an instrument track (putting one
// there when the track plays another instrument), videz_describe reads it back, videz_arp and
// videz_seq set and read the pattern section, videz_presets lists factory and user presets,
// videz_preset_save stores a sound, videz_audition plays a phrase on the preview voice.
// Installed as the engine's route for the videz_ names (and the former derazir_ ones).
//
// Any thread but an audio callback; each command takes the engine lock itself when it needs
// the project.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/param_map.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands::videz {

// The Videz commands' records, in catalogue order, each also under its former name.
CommandList command_list();

}  // namespace commands::videz
