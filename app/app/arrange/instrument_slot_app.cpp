/*
 * Selects a device for the track headers' slots and opens its window, where the kind of device and
 * whether it has a problem decide what opens.
 */
#include "app/app/arrange/instrument_slot_app.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "app/app/app.h"
#include "app/app/replies.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/instrument_slot_menu.h"
#include "app/features/inspector/ext_body.h"
#include "app/features/inspector/param_model.h"
#include "app/features/picker/picker.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::track_inserts {

void select_device(app::App& app, const std::string& target, const std::string& device) {
  app::select_device(app, target, device);
}

void open_plugin_window(app::App& app, const std::string& track_id, const model::Plugin& d) {
  // Selection comes first on each path: float_panel carries no device id, so a built-in device is
  // found through the selection, and a device with a problem is still selected when the error
  // appears.
  app::select_device(app, track_id, d.id);
  if (d.kind != model::PluginKind::external) {
    app.shared_views.inspector.float_panel = true;
    return;
  }
  if (has_problem(app::AppEngineReads(app), &d)) {
    app.show_status(d.name + " is not running. Reload it from its slot or the inspector.", true);
    return;
  }
  app::send_command(app, "fx_open_editor", {{"target", track_id}, {"plugin", d.id}});
}

}  // namespace app::track_inserts
