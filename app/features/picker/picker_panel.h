#pragma once
// The device picker's popup: drawn over the main window while its record is set, with its
// search field, its list of instruments, effects, presets, chains and plugins, and the plugin
// scan footer; a choice becomes one engine command (built-in entries go through the sound
// library's one way of adding a sound) and the popup closes. Draws from the snapshot and the
// sound list, and acts through the command sink and the requests. Main thread.

#include <optional>

#include "panels/geometry.h"
#include "ui/actions/picker_target.h"

namespace app::sounds_ui {
struct SoundEntry;
}
namespace app::views {
struct ViewIo;
}

namespace app::picker {

// Once per frame over the main layout, `screen` the window's work area; nothing while `open`
// is none. A choice, Escape or a click outside closes it (`open` becomes none).
void picker_popup(const views::ViewIo& io, std::optional<PickerTarget>& open, const panels::Rect& screen);

// The keys the frame loop hands the open picker: the highlight moves (the popup clamps it),
// Return chooses in the next frame, Escape closes.
enum class PickerKey { up, down, enter, close };
void picker_key(std::optional<PickerTarget>& open, PickerKey key);

// What choosing `entry` in the picker `target` does: remembered as recent, then one command
// (or the sound library's add). The picker is closed by the caller.
void choose_entry(const views::ViewIo& io, const PickerTarget& target, const sounds_ui::SoundEntry& entry);

}  // namespace app::picker
