#pragma once
// The arrangement until its own view arrives: a ruler, one lane per track with its name and
// its clips as blocks, and the playhead.

#include "app/views/view.h"

namespace app::views {

void arrangement_overview(app::App& app, const Area& area);

}  // namespace app::views
