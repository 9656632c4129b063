#pragma once
// The command palette's floating window. Main thread, once per frame after the main layout.

#include <cstddef>

namespace app::views {
struct ViewIo;
}

namespace app::palette {

struct PaletteState;

// Draws the palette while it is open and carries out a chosen row.
void palette_window(const views::ViewIo& io, PaletteState& state);

// The window's height for `rows` entries: header, footer and at most 10 rows of 38 points.
float palette_height(std::size_t rows);

}  // namespace app::palette
