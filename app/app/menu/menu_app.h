#pragma once
// The menus over the application object: carrying out the entry chosen and the popups that
// act on the App directly. Main thread, inside an open popup, every frame while it is open.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/features/menu/menu_draw.h"
#include "engine/util/cmd_result.h"

namespace app::app {
struct App;
}

namespace app::menu {

// Asks the user for audio files to import; an empty list is a cancelled choice. Without one,
// the desktop's file chooser asks.
using ChooseAudioFiles = std::function<std::vector<std::string>()>;

// Carries out a chosen action: commands go to the engine with the common error reply; local
// steps act on the window (split, duplicate, editor tab, import, add track, rename, remove).
// Nothing here edits the project directly.
void perform(app::App& app, const MenuAction& action, const ChooseAudioFiles& choose = {});

// The clip lanes' context menu for the target the right-click stored (clip, track, time); call
// inside the open popup.
void arrange_context_popup(app::App& app, const model::Project& project);
// A track header's context menu; call inside the open popup.
void track_header_popup(app::App& app, const model::Track& track);
// The HARDWARE INPUT menu of a track's input chip; call inside the open popup.
void hardware_input_popup(app::App& app, const model::Track& track, std::int64_t channels);

// The track header's MIDI popup (inputs and channel cells); call inside the open popup.
void midi_popup_draw(app::App& app, const model::Track& track);

// The tempo lane's menu kept by `open_tempo_lane_menu`, drawn every frame in the lane's window
// with its meter rows, the entry chosen carried out.
void tempo_lane_menus(app::App& app, const model::Project& project, const TempoMenuTarget& target);

// Whether the engine has the video commands (video_import, video_offset, video_hit_*,
// video_remove) in its command table; without them the video lane's menus show their rows
// disabled.
bool video_commands_available(const app::App& app);

}  // namespace app::menu

namespace app::takes_ui {

// The reply of "takes_from_clips" sent from `track`'s clip menu: an error goes to the status
// line; on success the track's take lanes open and the clip the reply names is selected.
void on_from_clips_reply(const std::string& track, app::App& app, const commands::CmdResult& result);

}  // namespace app::takes_ui
