#pragma once
// Actions on the arrangement's clips that the dispatcher runs: the cut tool and the crossfade
// of the selected clips. Main thread.

#include "engine/util/cmd_result.h"

namespace app::app {
struct App;
}

namespace app::shortcuts {

// Toggles the arrangement's cut tool; turning it on says how it is used in the status line.
void toggle_cut_tool(app::App& app);
// Crossfades the selected audio clips: two of them with each other, one with the clip it meets;
// otherwise says what to select.
void crossfade_selection(app::App& app);
// The status after "clip_crossfade": its length in milliseconds and its shape, or the error.
void on_crossfade_made(app::App& app, const commands::CmdResult& reply);

}  // namespace app::shortcuts
