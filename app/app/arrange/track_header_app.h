#pragma once
// The track headers over the application object.

#include "app/features/arrange/track_header.h"

namespace app::app {
struct App;
}

namespace app::track_inserts {

// The header's menu: rename, duplicate, delete (the tracks to act on), inserts shown.
void track_menu(app::App& app, const model::Track& track);

// The chips' popup menus are drawn by the requests (AppRequests::chip_menu). The number of
// input channels of the current audio device, from the last audio_devices
// reply: at least 1, and 2 when the reply gives none.
int input_channels(const app::App& app);

}  // namespace app::track_inserts
