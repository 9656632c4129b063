#pragma once
// The USAGE DATA card of the Library and Autosave dialog: the usage-sharing pill and what it
// means. A click saves the opposite choice as the Privacy dialog does. Main thread, inside the
// dialog's frame.

namespace app::views {
struct ViewIo;
}

namespace app::app {

struct App;

// Draws the card `width` wide at the layout's cursor.
void privacy_card(const views::ViewIo& io, float width);
// The Library and Autosave dialog's entry over the application's io.
void privacy_card(App& app, float width);

}  // namespace app::app
