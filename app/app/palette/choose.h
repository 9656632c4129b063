#pragma once
// What the open palette does with its keys and with a chosen row: it draws from the snapshot and
// what the application lends it (`views::AppRequests::fill_palette_input`), keeps its own state
// (`PaletteState`) and acts through the command sink and the application's requests. Main thread.

#include "app/kit/views/view_context.h"
#include "ui/actions/entries.h"

namespace app::views {
struct ViewIo;
}

namespace app::palette {

struct PaletteState;

// The entries for the palette's query (rebuilt every frame while open).
std::vector<PaletteEntry> palette_actions(const views::ViewIo& io, const PaletteState& state);

enum class PaletteKey { up, down, enter, close };

// ↑ and ↓ move the highlight (not below the first row; the window clamps it to the last),
// Return chooses the highlighted row, Esc or Ctrl-K closes.
void palette_key(const views::ViewIo& io, PaletteState& state, PaletteKey key);

// Return on the highlighted row of `entries`: an unavailable row is not run, the status says
// "<label>: <reason> first."; either way the palette closes. No rows: nothing happens.
void choose_highlighted(const views::ViewIo& io, PaletteState& state,
                        const std::vector<PaletteEntry>& entries);

// Closes the palette and carries out the entry's target (a click: no availability check).
void choose_entry(const views::ViewIo& io, PaletteState& state, const PaletteEntry& entry);

}  // namespace app::palette
