/*
 * Lets callers that hold the application object send a lane's points, by passing its view sink to
 * the overload that does the sending.
 */
#include "app/app/arrange/automation_lanes_app.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/automation_button.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/automation/lanes.h"
#include "engine/automation/param_desc.h"
#include "engine/automation/points.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/context_menus.h"

namespace app::automation_ui {

void send_automation_set(app::App& app, std::string_view track, std::string_view key,
                         const std::vector<automation::Point>& points) {
  // The sink as first argument selects the other overload, so this does not call itself. The
  // temporary AppViewIo lives until the end of the full statement, which covers the call; keep no
  // reference into it beyond that.
  send_automation_set(app::AppViewIo(app).io().sink, track, key, points);
}

}  // namespace app::automation_ui
