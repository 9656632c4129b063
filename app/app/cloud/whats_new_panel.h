#pragma once
// The What's new panel shown once after the program was updated: the new version and its
// notes over a dimmed window, closed with "Let's go", "Everything that changed", a click on
// the dimming or Escape. Main thread.

namespace app::views {
struct ViewIo;
}

namespace app::cloud_ui {

// Draws the panel while the update state holds What's new (not while recording or counting
// in, as the snapshot's transport tells); closing it clears that.
void whats_new_step(const views::ViewIo& io);
// The screenshot scene "whats-new": What's new of 0.9.7 with its three lines.
void apply_whats_new_fixture();

}  // namespace app::cloud_ui
