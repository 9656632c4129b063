#pragma once
// note_preview: one note held or released on a track's instrument for audition (the piano
// roll's keys), without recording and without changing the project.

#include "engine/engine/command_table.h"

namespace note_preview_cmd {

// The module's command records, in catalogue order.
::commands::CommandList command_list();

}  // namespace note_preview_cmd
