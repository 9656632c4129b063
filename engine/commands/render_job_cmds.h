#pragma once
// The commands that follow and stop the song renders the control port runs as jobs:
// render_status and render_cancel (engine/engine/render_jobs.h).

#include "engine/engine/command_table.h"

namespace commands::render_jobs {

::commands::CommandList command_list();

}  // namespace commands::render_jobs
