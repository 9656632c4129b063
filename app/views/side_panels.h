#pragma once
// The assistant's side panel and its rail.

#include <string>

#include "app/views/view.h"

namespace app::views {

// The assistant's full panel and its 44-point rail.
void assistant_panel(app::App& app, const Area& area);
void assistant_rail(app::App& app, const Area& area);
// The rail's open-button text: why the rail shows (squeezed by a narrow window) or what opening
// does.
std::string assistant_rail_tip(bool squeezed_only, bool connected);

}  // namespace app::views
