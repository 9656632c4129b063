/*
 * Gives access to the video lane's state in the application's view states, and asks for the video
 * key with that state and the current frame time.
 */
#include "app/app/arrange/video_lane_app.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app/app.h"
#include "app/app/video/video_actions.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/arrange/timeline.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/views/view_io.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/automation/time_language.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/context_menus.h"
#include "ui/view_calc/ruler_grid.h"
#include "video/lib/timecode.h"
#include "video/video_cmd/resolve.h"

namespace app::video_ui {

VideoLaneState& state(app::App& app) { return app.view_states.of<VideoLaneState>(); }

std::optional<std::string> video_key(app::App& app, const model::Project& project) {
  // The state goes in as a mutable reference, so the three-argument overload works on the
  // VideoLaneState that state() hands to other callers too.
  return video_key(state(app), project, app.frame_time);
}

}  // namespace app::video_ui
