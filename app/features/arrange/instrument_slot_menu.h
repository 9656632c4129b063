#pragma once
// The context menu of a track's instrument slot (a secondary click on the slot in the track
// header or the mixer strip): open the instrument's window, show it in the inspector, reload a
// stopped plugin, choose another instrument. Main thread, inside the slot's open popup.

#include <string>

#include "panels/geometry.h"

namespace model {
struct Plugin;
}
namespace app::views {
struct ViewIo;
}

namespace app::track_inserts {

// The rows for the track's instrument (null: none) that has `stopped` (a stop reason is
// present); `anchor` places the picker that "Choose Instrument…" opens.
void instrument_slot_menu(const views::ViewIo& io, const model::Plugin* instrument, bool stopped,
                          const std::string& track_id, panels::Rect anchor);

}  // namespace app::track_inserts
