#pragma once
// "note_preview": holds or releases one note on a track's instrument (the piano roll's keys)
// without recording or changing the project: no undo step, no new render plan, no listener.

#include "engine/engine/command_table.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands::note_preview {

commands::CmdResult note_preview(engine::Engine& engine, const commands::Json& args);

// The module's command records, in catalogue order.
::commands::CommandList command_list();

}  // namespace commands::note_preview
