#pragma once
// The automation lanes' sends over the application object.

#include "app/features/arrange/automation_lanes.h"

namespace app::app {
struct App;
}

namespace app::automation_ui {

void send_automation_set(app::App& app, std::string_view track, std::string_view key,
                         const std::vector<automation::Point>& points);

}  // namespace app::automation_ui
