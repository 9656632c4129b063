#pragma once
// The window-wide keys, taken once per frame before any panel draws: the action table's
// bindings, heaviest chords first, with the keys a focused text field keeps left to it.

#include <string_view>
#include <vector>

namespace app::app {

struct App;

// Main thread, inside a frame. The palette's, the picker's and the overlay's own keys are
// handled here; returns the ids of the actions whose chords were pressed, in the order to run.
std::vector<std::string_view> chord_actions(App& app);
// Main thread, inside a frame. Runs the actions of `chord_actions`.
void keyboard_step(App& app);

// Whether a text field has the keys (or is opening to take them). False outside a frame.
bool text_field_focused();
// A press of Ctrl (with Shift when asked) and `letter` ('A' to 'Z') added to the window's input,
// read at the next frame as if typed: the focused text field, or else the window's keys, take
// it. Main thread.
void add_command_key_press(App& app, char letter, bool shift);

}  // namespace app::app
