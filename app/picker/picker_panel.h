#pragma once
// The device picker's popup: drawn over the main window while a picker record is set, with
// its search field, its list of instruments, effects, presets, chains and plugins, and the
// plugin scan footer; a choice becomes one engine command (built-in entries go through the
// sound library's one way of adding a sound) and the popup closes. Main thread.

#include <string>

#include "app/actions/picker_target.h"
#include "app/actions/sound_entry.h"
#include "engine/util/cmd_result.h"

namespace app::app {
struct App;
}

namespace app::picker {

// Once per frame over the main layout; nothing while the picker is closed.
void picker_panel(app::App& app);

// The keys the frame loop hands the open picker.
enum class PickerKey { up, down, enter, close };
void picker_key(app::App& app, PickerKey key);
bool picker_is_open(app::App& app);

// The action dispatcher's "Choose Instrument…" / "Add Effect…": the picker for the selected
// track, anchored on its row of the arrangement, or a status saying why not.
void open_picker_for_selected_track(app::App& app, bool effect);

// What choosing `entry` in the picker `target` does: remembered as recent, then one command
// (or the sound library's add). The picker is closed by the caller.
void choose_entry(app::App& app, const PickerTarget& target, const sounds::SoundEntry& entry);

// Reply of a device command that selects the device named by the result's "id" (or "plugin")
// member on `target`; errors go to the status line.
void select_reply(app::App& app, const commands::CmdResult& result, const std::string& target,
                  const char* member);

}  // namespace app::picker
