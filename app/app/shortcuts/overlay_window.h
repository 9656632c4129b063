#pragma once
// The keyboard-shortcuts card over the main window. Main thread, once per frame after the
// main layout.

#include "ui/actions/overlay_layout.h"

namespace app::app {
struct App;
}
namespace app::views {
struct ViewIo;
}

namespace app::shortcuts {

// The overlay's own state.
OverlayState& overlay_state(app::App& app);
const OverlayState& overlay_state(const app::App& app);

// Draws the card while the overlay is open: every bound action by group in columns, keys as
// caps; a click anywhere closes it.
void shortcuts_overlay(const views::ViewIo& io, OverlayState& state);

}  // namespace app::shortcuts
