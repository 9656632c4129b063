#pragma once
// The UPDATES card of the Library and Autosave dialog: the automatic-check pill, Check Now and
// what a check sends; the check and the saved preferences go through the application's
// requests. Nothing is drawn without the update state. Main thread, inside the
// dialog's frame.

namespace app::views {
struct ViewIo;
}

namespace app::cloud_ui {

// Draws the card `width` wide at the layout's cursor.
void updates_card(const views::ViewIo& io, float width);

}  // namespace app::cloud_ui
