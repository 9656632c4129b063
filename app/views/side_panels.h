#pragma once
// The side panels until the sounds browser and the assistant arrive: their frames, titles and
// the assistant's rail.

#include "app/views/view.h"

namespace app::views {

void sounds_placeholder(app::App& app, const Area& area);
void assistant_placeholder(app::App& app, const Area& area);
void assistant_rail(app::App& app, const Area& area);

}  // namespace app::views
