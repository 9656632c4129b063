/*
 * Opening writes one record into the arrangement state and the open test reads it back, so the
 * picker counts as open only while that record is set.
 */
#include "app/picker/picker.h"

#include <utility>

#include "app/app/app.h"
#include "app/arrange/arrange_state.h"
#include "app/picker/scan.h"
#include "app/sounds/sound_library.h"

namespace app::picker {

void open_picker(app::App& app, PickerMode mode, std::string target, std::optional<std::string> replace,
                 panels::Rect anchor) {
  arrange::ArrangeState& st = arrange::state(app);
  st.picker_polled_at = k_poll_now;
  plugin_scan(app).requested_at = k_poll_now;
  // Compared and copied before the move into the record below, which leaves `target` with
  // unspecified contents.
  if (target != app::k_master) app.selection.track = target;
  PickerTarget t;
  t.target = std::move(target);
  t.replace = std::move(replace);
  t.anchor = {anchor.left, anchor.top, anchor.right, anchor.bottom};
  t.effect = mode == PickerMode::effect;
  st.picker_target = std::move(t);
  // The list is asked for only while it has no entries yet.
  if (!sounds::sounds(app).entries) sounds::request_sound_list(app);
}

bool picker_open_for(app::App& app, PickerMode mode, std::string_view target) {
  const std::optional<PickerTarget>& t = arrange::state(app).picker_target;
  return t && t->effect == (mode == PickerMode::effect) && t->target == target;
}

}  // namespace app::picker
