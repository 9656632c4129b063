#pragma once
// What the open palette does with its keys and with a chosen row. Main thread.

#include "app/actions/entries.h"
#include "app/app/commands.h"

namespace app::app {
struct App;
}

namespace app::palette {

// The entries for the application's palette query (rebuilt every frame while open).
std::vector<PaletteEntry> palette_actions(const app::App& app);

enum class PaletteKey { up, down, enter, close };

// ↑ and ↓ move the highlight (not below the first row; the window clamps it to the last),
// Return chooses the highlighted row, Esc or Ctrl-K closes.
void palette_key(app::App& app, PaletteKey key);

// Return on the highlighted row of `entries`: an unavailable row is not run, the status says
// "<label>: <reason> first."; either way the palette closes. No rows: nothing happens.
void choose_highlighted(app::App& app, const std::vector<PaletteEntry>& entries);

// Closes the palette and carries out the entry's target (a click: no availability check).
void choose_entry(app::App& app, const PaletteEntry& entry);

// The reply of a palette command: "<done>. Ctrl+Z undoes it." on success; a failure's text is
// counted as an error shown and becomes the error status.
app::ReplyFn done_reply(std::string done);

}  // namespace app::palette
