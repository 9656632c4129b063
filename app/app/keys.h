#pragma once
// The window-wide keys, taken once per frame before any panel draws: the action table's
// bindings, heaviest chords first, with the keys a focused text field keeps left to it.

namespace app::app {

struct App;

// Main thread, inside a frame. Runs the actions whose chords were pressed.
void keyboard_step(App& app);

}  // namespace app::app
