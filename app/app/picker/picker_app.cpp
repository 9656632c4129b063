/*
 * Connects the device picker to the application: it keeps the open target in the view states and
 * passes the popup what it needs each frame. Whether the picker is open depends only on the target
 * being set; open_picker sets it, and the popup and key handler receive it to work on.
 */
#include "app/app/picker/picker_app.h"

#include <imgui.h>

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/app/app.h"
#include "app/app/picker/scan_app.h"
#include "app/app/replies.h"
#include "app/app/sounds/sound_library_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/picker/scan.h"
#include "app/features/sounds/sound_library.h"
#include "ui/actions/picker_model.h"

namespace app::picker {

PickerState& state(app::App& app) { return app.view_states.of<PickerState>(); }

void open_picker(app::App& app, PickerMode mode, std::string target, std::optional<std::string> replace,
                 panels::Rect anchor) {
  if (!app.shared_views.sounds.entries) sounds_ui::request_sound_list(app);
  PickerState& st = state(app);
  st.polled_at = k_poll_now;
  plugin_scan(app).requested_at = k_poll_now;
  // The selection takes its copy here, before `target` is moved into the record below.
  if (target != app::k_master) app.selection.selected_track = target;
  PickerTarget t;
  t.target = std::move(target);
  t.replace = std::move(replace);
  t.anchor = {anchor.left, anchor.top, anchor.right, anchor.bottom};
  t.effect = mode == PickerMode::effect;
  st.target = std::move(t);
}

// The reply owns its copy of the track id, so it can run after the caller has returned. A failed
// command shows its error; a result that is not an object, or has no string under "plugin", leaves
// the selection as it is.
app::ReplyFn select_added_device(std::string track) {
  return [track = std::move(track)](app::App& app, const commands::CmdResult& result) {
    if (!result) {
      app.show_status(result.error(), true);
      return;
    }
    const nlohmann::json& value = result.value();
    if (!value.is_object()) return;
    const auto plugin = value.find("plugin");
    if (plugin != value.end() && plugin->is_string())
      app::select_device(app, track, plugin->get<std::string>());
  };
}

bool picker_open_for(app::App& app, PickerMode mode, std::string_view target) {
  // A picker open for effects on a track answers false when asked about instruments on that same
  // track.
  const std::optional<PickerTarget>& t = state(app).target;
  return t && t->effect == (mode == PickerMode::effect) && t->target == target;
}

bool picker_is_open(app::App& app) {
  // find may give null, which counts as closed.
  const PickerState* st = app.view_states.find<PickerState>();
  return st && st->target.has_value();
}

void picker_panel(app::App& app) {
  if (!picker_is_open(app)) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  picker_popup(
      app::AppViewIo(app).io(), state(app).target,
      {vp->WorkPos.x, vp->WorkPos.y, vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y});
}

void picker_key(app::App& app, PickerKey key) { picker_key(state(app).target, key); }

void open_picker_for_selected_track(app::App& app, bool effect) {
  const OpenForTrack o = open_for_selected_track(*app.project, app.selection.selected_track, effect);
  // Without a row there is nothing to anchor to, so the status is shown instead. The dereference
  // of selected_track below relies on a row being given only when a track is selected.
  if (!o.row) return app.show_status(o.status, false);
  const panels::Rect& a = app.regions.arrangement;
  const views::ArrangeShared& arrangement = app.shared_views.arrange;
  // The anchor takes in the track height and vertical scroll, so it follows the row's current
  // place in the arrangement.
  const std::array<float, 4> an = track_row_anchor({a.left, a.top, a.right, a.bottom}, *o.row,
                                                   arrangement.track_height, arrangement.vscroll);
  open_picker(app, effect ? PickerMode::effect : PickerMode::instrument, *app.selection.selected_track,
              std::nullopt, {an[0], an[1], an[2], an[3]});
}

}  // namespace app::picker
