#pragma once
// The cards below the library settings in the Library and Autosave dialog (usage data,
// updates; each in its own file, registered in library_cards.cpp with one line), and the
// pieces they share: a caps heading, an On/Off pill row and a muted note. Main thread, inside
// the dialog's frame, at the layout's cursor.

#include <string_view>

#include "panels/geometry.h"

namespace app::views {
struct ViewIo;
}

namespace app::projects_ui {

// Every registered card, top to bottom, `width` wide.
void library_cards(const views::ViewIo& io, float width);

// 12 and 2 points of space, then the card's heading in caps.
void card_heading(std::string_view text);

// A row 28 high, `width` wide: at its left the pill 64 × 28 under `id`, "On" filled with the
// accent while `on`, else "Off"; 14 to its right `text` at 12 points in the secondary grey.
struct PillRow {
  bool clicked = false;  // the pill was clicked this frame
  panels::Rect row;      // the whole row, for what a card adds at its right
};
PillRow card_pill_row(std::string_view id, bool on, std::string_view text, float width);

// 4 points of space, then `text` wrapped at 12 points in the muted grey.
void card_note(std::string_view text, float width);

}  // namespace app::projects_ui
