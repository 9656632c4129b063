#pragma once
// Plugin Studio's tools for outside agents as records of the command table: the control port
// serves them with the other commands and runs those that wait for the window on the request's
// own thread.

#include "engine/engine/command_table.h"

namespace commands::studio {

// The nine tools in served order, after every other module's records.
CommandList command_list();

}  // namespace commands::studio
