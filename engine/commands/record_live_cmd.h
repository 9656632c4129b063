#pragma once
// "record_live": the take being recorded right now as JSON (per armed audio track its
// waveform so far and peak level, where the take starts and how long it is), so that an
// agent can check a take is coming in without stopping.

#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands::rec_live {

// The report for "record_live". Any thread.
commands::CmdResult record_live(engine::Engine& engine, const commands::Json& args);

// The module's command records, in catalogue order.
CommandList command_list();

}  // namespace commands::rec_live
