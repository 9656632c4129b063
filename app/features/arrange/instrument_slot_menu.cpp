/*
 * Fills the slot's open popup with its rows and, on the frame a row is chosen, hands the choice to
 * the requests or to reload_plugin.
 */
#include "app/features/arrange/instrument_slot_menu.h"

#include "app/features/arrange/instrument_slot.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "ui/actions/actions.h"

namespace app::track_inserts {

void instrument_slot_menu(const views::ViewIo& io, const model::Plugin* instrument, bool stopped,
                          const std::string& track_id, panels::Rect anchor) {
  using widgets::Icon;
  // These rows act on a particular plugin, so an empty slot offers only the choice of an
  // instrument.
  if (instrument != nullptr) {
    if (widgets::menu_item("slot_open", static_cast<int>(Icon::Window), "Open Window", "",
                           shortcuts::shortcut_keys("open_instrument"), !stopped))
      io.requests.open_plugin_window(track_id, *instrument);
    if (widgets::menu_item("slot_inspect", static_cast<int>(Icon::Dial), "Show in Inspector", "", {}))
      io.requests.select_device(track_id, instrument->id);
    // The test comes before menu_item, so the row isn't drawn at all for a running plugin.
    if (stopped && widgets::menu_item("slot_reload", static_cast<int>(Icon::Loop), "Reload Plugin", "", {}))
      reload_plugin(io.sink, track_id, *instrument);
  }
  // The picker is placed by the slot's rectangle, not by the menu, which is gone by then.
  if (widgets::menu_item("slot_choose", static_cast<int>(Icon::Instrument), "Choose Instrument\u2026", "",
                         shortcuts::shortcut_keys("pick_instrument")))
    io.requests.open_picker(false, track_id, std::nullopt, anchor);
}

}  // namespace app::track_inserts
