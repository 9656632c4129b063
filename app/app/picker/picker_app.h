#pragma once
// The device picker over the application object: its state, opening and keys.

#include "app/app/commands.h"
#include "app/features/picker/picker.h"

namespace app::app {
struct App;
}

namespace app::picker {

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

// The popup over the application's main window (app/features/picker/picker_panel.h) and the keys the
// frame loop hands it.
void picker_panel(app::App& app);

void picker_key(app::App& app, PickerKey key);

// The action dispatcher's "Choose Instrument…" / "Add Effect…": the picker for the selected
// track, anchored on its row of the arrangement, or a status saying why not.
void open_picker_for_selected_track(app::App& app, bool effect);

// The reply of a command that puts a device on `track` and names it under "plugin" in its
// result ("current_set"): that device becomes the selected one; a refusal is shown in the
// status line as an error.
app::ReplyFn select_added_device(std::string track);

}  // namespace app::picker
