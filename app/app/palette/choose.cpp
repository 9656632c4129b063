/*
 * Turns a key press or a clicked row into a request to the application. Return goes through
 * palette_key, which rebuilds the entries from the current query and hands them to
 * choose_highlighted, and that passes an available row to choose_entry. A clicked row reaches
 * choose_entry directly from the window.
 */
#include "app/app/palette/choose.h"

#include <algorithm>
#include <string>

#include "app/app/palette/palette_state.h"
#include "app/app/sounds/sound_drag.h"
#include "app/features/views/view_io.h"
#include "ui/actions/actions.h"

namespace app::palette {

std::vector<PaletteEntry> palette_actions(const views::ViewIo& io, const PaletteState& state) {
  PaletteInput in;
  in.project = &io.snap.project;
  in.selection = &io.snap.selection;
  io.requests.fill_palette_input(in);
  return palette_entries(in, state.query);
}

void palette_key(const views::ViewIo& io, PaletteState& state, PaletteKey key) {
  switch (key) {
    case PaletteKey::up:
      if (state.highlight > 0) --state.highlight;
      state.scroll_request = true;
      break;
    case PaletteKey::down:
      // The highlight has no upper bound here, since the row count is not known; readers clamp it
      // to the entries they hold.
      ++state.highlight;
      state.scroll_request = true;
      break;
    case PaletteKey::enter:
      choose_highlighted(io, state, palette_actions(io, state));
      break;
    case PaletteKey::close:
      state.open = false;
      break;
  }
}

void choose_highlighted(const views::ViewIo& io, PaletteState& state,
                        const std::vector<PaletteEntry>& entries) {
  if (entries.empty()) return;
  // With 3 entries and a highlight of 3, min picks index 2, the last row. The empty check above
  // keeps size() - 1 from wrapping round.
  const PaletteEntry& e = entries[std::min(state.highlight, entries.size() - 1)];
  if (e.reason) {
    state.open = false;
    io.sink.show_status(e.label + ": " + *e.reason + " first.", false);
    return;
  }
  choose_entry(io, state, e);
}

void choose_entry(const views::ViewIo& io, PaletteState& state, const PaletteEntry& entry) {
  // Clearing the flag comes before the request runs, so a request that opens the palette again is
  // not undone here.
  state.open = false;
  const PaletteTarget& t = entry.target;
  switch (t.kind) {
    case PaletteTarget::Kind::action:
      io.requests.run_action(t.id);
      break;
    case PaletteTarget::Kind::menu:
      // Menu items that are not actions do what the menu bar's items do.
      io.requests.run_menu_item(t.id);
      break;
    case PaletteTarget::Kind::command:
      io.sink.send_threaded_reporting(t.id, t.args, sounds_ui::done_reply(t.done));
      break;
    case PaletteTarget::Kind::track:
      io.requests.jump_to_track(t.id);
      break;
    case PaletteTarget::Kind::device:
      io.requests.select_device(t.id, t.device);
      break;
    case PaletteTarget::Kind::sound:
      if (!io.requests.use_listed_sound(t.id))
        io.sink.show_status("That sound is no longer in the library.", true);
      break;
    case PaletteTarget::Kind::recent:
      // An index of 2 becomes the menu id "recent:2".
      io.requests.run_menu_item("recent:" + std::to_string(t.index));
      break;
    case PaletteTarget::Kind::ask:
      io.requests.ask_assistant(t.id);
      break;
  }
}

}  // namespace app::palette
