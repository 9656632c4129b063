#pragma once
// The twelve sound commands: sound_list, sound_add, sound_preview, sound_preview_stop,
// sound_favorite, sound_folders, plugins_status, record_now, track_create, fx_replace,
// pattern_get and pattern_set. Each runs without any engine lock held.

#include <string_view>

#include "engine/engine/command_table.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace sounds {
// The program's start-up: loads sounds.json from the settings folder and the online
// library's cached catalogue (refreshing it in the background when stale).
void start_library();
}  // namespace sounds

namespace commands::sounds {

// The sound commands' records, in catalogue order.
commands::CommandList command_list();

}  // namespace commands::sounds
