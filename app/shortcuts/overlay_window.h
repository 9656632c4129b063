#pragma once
// The keyboard-shortcuts card over the main window. Main thread, once per frame after the
// main layout.

namespace app::app {
struct App;
}

namespace app::shortcuts {

// Draws the card while the overlay is open: every bound action by group in columns, keys as
// caps; a click anywhere closes it.
void shortcuts_overlay(app::App& app);

}  // namespace app::shortcuts
