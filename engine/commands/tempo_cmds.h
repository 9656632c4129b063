#pragma once
// The tempo commands: tempo_get reads the tempo map; tempo_set, tempo_point_set and
// tempo_point_remove edit it and move the material that sits on bars and beats with it;
// time_sig_set sets or removes one signature change; tempo_detect, tempo_map_from_audio and
// tempo_conform listen to audio for it.

#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace model {
struct Project;
}

namespace commands::tempo_cmds {

// Their records followed by the clip stretch and warp commands'.
commands::CommandList command_list();

// Changes the working project's base tempo (and its first tempo point's), moving material
// with the grid; inside an edit, engine lock held.
util::Status set_base_tempo(engine::EngineState& state, double bpm);

}  // namespace commands::tempo_cmds
