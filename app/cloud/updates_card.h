#pragma once
// The UPDATES card of the Library and Autosave dialog: the automatic-check pill, Check Now and
// what a check sends. Nothing is drawn without the update state. Main thread, inside the
// dialog's frame.

namespace app::app {
struct App;
}

namespace app::cloud {

// Draws the card `width` wide at the layout's cursor.
void updates_card(app::App& app, float width);

}  // namespace app::cloud
