#pragma once
// The lower panel until the mixer, editors and inspector arrive: its tab bar, which switches
// the lower tab, and the space they will fill.

#include "app/views/view.h"

namespace app::views {

void lower_tabs(app::App& app, const Area& area);

}  // namespace app::views
