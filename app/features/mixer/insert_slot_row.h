#pragma once
// One insert's row in a track's chain popup: status dot (bypass), position and name (select,
// double-click for its window), window button and the "more" button of the insert's menu.
// Main thread, inside the open popup.

#include <cstddef>
#include <string>

#include "engine/model/plugin.h"

namespace app::views {
struct ViewIo;
}

namespace app::track_inserts {

// Draws the row 24 points tall across the popup's width; `target` is a track id or "master".
void insert_slot_popup(const views::ViewIo& io, const model::Plugin& device, const std::string& target,
                       std::size_t position, std::size_t count);

}  // namespace app::track_inserts
