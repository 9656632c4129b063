#pragma once
// The video lane over the application object.

#include "app/features/arrange/video_lane.h"

namespace app::app {
struct App;
}

namespace app::video_ui {

VideoLaneState& state(app::App& app);

std::optional<std::string> video_key(app::App& app, const model::Project& project);

}  // namespace app::video_ui
