#pragma once
// The device picker as the controls that open it see it: opening it for a track (or the
// master) from an instrument slot, an insert slot, a header or a strip, and asking whether it
// is open there, and the popup over the application. The record itself is
// ui/actions/picker_target.h; the popup is app/app/picker/picker_panel.h. Main thread.

#include <optional>
#include <string>
#include <string_view>

#include "app/app/picker/picker_panel.h"
#include "panels/geometry.h"
#include "ui/actions/picker_target.h"

namespace app::app {
struct App;
}

namespace app::picker {

enum class PickerMode : int { instrument = 0, effect = 1 };

// The plugin-status poll time that makes the picker's next poll ask at once (frame seconds).
inline constexpr double k_poll_now = -10.0;

// What the picker keeps between frames: its target (open while set) and its last plugin-status
// poll (frame time).
struct PickerState {
  std::optional<PickerTarget> target;
  double polled_at = 0;
};
PickerState& state(app::App& app);

// Opens the picker for `target` (a track id or "master"): unless the target is the master, the
// track becomes the selected track; the previous record is replaced; the sound list is asked
// for when the application has none.
void open_picker(app::App& app, PickerMode mode, std::string target, std::optional<std::string> replace,
                 panels::Rect anchor);

// Whether the picker is open in `mode` for `target`.
bool picker_open_for(app::App& app, PickerMode mode, std::string_view target);
// Whether the picker is open at all.
bool picker_is_open(app::App& app);

// The popup over the application's main window (app/app/picker/picker_panel.h) and the keys the
// frame loop hands it.
void picker_panel(app::App& app);
void picker_key(app::App& app, PickerKey key);

// The action dispatcher's "Choose Instrument…" / "Add Effect…": the picker for the selected
// track, anchored on its row of the arrangement, or a status saying why not.
void open_picker_for_selected_track(app::App& app, bool effect);

}  // namespace app::picker
