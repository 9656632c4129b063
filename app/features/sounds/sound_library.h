#pragma once
// The interface's side of the sound library: the application's copy of the sound list, the
// one way a sound is put to use ("sound_add"), auditions, stars and sound folders, and the
// replies that turn the engine's answers into selections and status messages. Main thread;
// the list, add, preview, star and folder commands run on one-shot threads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/cmd_result.h"
#include "ui/actions/sound_entry.h"
#include "ui/actions/sound_rules.h"

namespace app::views {
struct SoundsShared;
}
namespace model {
struct Project;
}

namespace app::sounds_ui {

// The list and what is done with its sounds are the shared record (`views::SoundsShared`,
// `app.shared_views.sounds`); the sounds browser's own record is its view's
// (app/features/sounds/sounds_panel.h).

// The drum pad the browser's one-shots go on: only with a drum sampler on the selected track,
// its explicit aim, else the pad the pointer touched on that track less than 0.5 s before `now`
// (frame time).
std::optional<PadAim> aimed_pad(const model::Project& project,
                                const std::optional<std::string>& selected_track,
                                const views::SoundsShared& shared, double now);

}  // namespace app::sounds_ui
