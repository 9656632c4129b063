#pragma once
// The command palette's floating window. Main thread, once per frame after the main layout.

#include <cstddef>
#include <vector>

#include "app/kit/widgets/icons.h"
#include "panels/geometry.h"

namespace app::views {
struct ViewIo;
}

namespace app::palette {

struct PaletteState;
struct PaletteEntry;

// Draws the palette while it is open and carries out a chosen row.
void palette_window(const views::ViewIo& io, PaletteState& state);

// What the palette's content reports: the row chosen by a click, and whether it asks to close
// (a press outside the window).
struct PaletteChoice {
  const PaletteEntry* chosen = nullptr;  // one of the entries given
  bool close = false;
};
// The window's content in `area` (opened to `t`, 0..1, of its animation): the veil, the card,
// the search field, the list of `entries` and the footer. Inside the palette's toolkit window.
PaletteChoice command_palette(panels::Rect area, float t, PaletteState& state,
                              const std::vector<PaletteEntry>& entries);
// The list's rows, `width` points wide, inside its scroll area; the row clicked this frame.
const PaletteEntry* palette_rows(const std::vector<PaletteEntry>& entries, PaletteState& state, float width);

// A row's icon: a sound's from its kind and id (a Tide sound shows the Tide icon), any other
// entry's by the name it carries.
widgets::Icon entry_icon(const PaletteEntry& entry);

// The window's height for `rows` entries: header, footer and at most 10 rows of 38 points.
float palette_height(std::size_t rows);

}  // namespace app::palette
