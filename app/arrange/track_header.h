#pragma once
// A track header of the arrangement: selection, name, number, the M S R I toggles, volume and
// the insert row with its pills (bypass, select, drag start) and add button. The pills and the
// header register the drop places of a device dragged between headers. Main thread.

#include <cstddef>

#include "panels/geometry.h"

namespace model {
struct Track;
}
namespace app::app {
struct App;
}

namespace app::track_inserts {

// Which rows a header of height h shows.
enum class HeaderMode { hidden_inserts, full, two_rows, one_row };
HeaderMode header_mode(float h, bool hide_inserts);

// The header's menu: rename, duplicate, delete (the tracks to act on), inserts shown.
void track_menu(app::App& app, const model::Track& track);

void track_header(app::App& app, panels::Rect rect, std::size_t index, const model::Track& track);

// Follows, draws and drops the device dragged between headers; after all headers were drawn.
void header_insert_drag(app::App& app);

}  // namespace app::track_inserts
