#pragma once
// The USAGE DATA card of the Library and Autosave dialog: the usage-sharing pill and what it
// means. A click saves the opposite choice as the Privacy dialog does. Main thread, inside the
// dialog's frame.

namespace app::app {

struct App;

// Draws the card `width` wide at the layout's cursor.
void privacy_card(App& app, float width);

}  // namespace app::app
