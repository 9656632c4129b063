/*
 * Gives the track headers two things over the application object: the input channel count of the
 * current audio device, read from the last device report, and the header's popup menu.
 */
#include "app/app/arrange/track_header_app.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/menu/menu_app.h"
#include "app/app/replies.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/automation_button.h"
#include "app/features/arrange/instrument_slot.h"
#include "app/features/arrange/track_selection.h"
#include "app/features/editors/editor_kit.h"
#include "app/features/inspector/ext_body.h"
#include "app/features/inspector/param_model.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/mixer/insert_transfer.h"
#include "app/features/mixer/mixer_panel.h"
#include "app/features/mixer/strip_menus.h"
#include "app/features/mixer/strip_widgets.h"
#include "app/features/picker/picker.h"
#include "app/kit/shortcuts/shortcut_tooltip.h"
#include "app/kit/views/learn_ring.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/view_calc/header_layout.h"

namespace app::track_inserts {

// Checks each level of the report before reading it, since the report may be null and may lack
// "current" or the count. A count of 8 gives 8, a count of 0 is raised to 1, and a missing or
// non-numeric one falls through to 2.
int input_channels(const app::App& app) {
  if (app::audio_state(app).audio_devices.is_object()) {
    const auto cur = app::audio_state(app).audio_devices.find("current");
    if (cur != app::audio_state(app).audio_devices.end() && cur->is_object()) {
      const auto n = cur->find("input_channels");
      if (n != cur->end() && n->is_number()) return std::max(1, n->get<int>());
    }
  }
  return 2;
}

void track_menu(app::App& app, const model::Track& t) { menu::track_header_popup(app, t); }

}  // namespace app::track_inserts
