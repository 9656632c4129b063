#pragma once
// The command palette's floating window. Main thread, once per frame after the main layout.

#include <cstddef>

#include "app/kit/widgets/icons.h"

namespace app::views {
struct ViewIo;
}

namespace app::palette {

struct PaletteState;
struct PaletteEntry;

// Draws the palette while it is open and carries out a chosen row.
void palette_window(const views::ViewIo& io, PaletteState& state);

// A row's icon: a sound's from its kind and id (a Tide sound shows the Tide icon), any other
// entry's by the name it carries.
widgets::Icon entry_icon(const PaletteEntry& entry);

// The window's height for `rows` entries: header, footer and at most 10 rows of 38 points.
float palette_height(std::size_t rows);

}  // namespace app::palette
