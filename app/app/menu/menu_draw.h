#pragma once
// Showing a context-menu model with the toolkit and carrying out the entry chosen. Main thread,
// inside an open popup, every frame while it is open.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/actions/context_menus.h"

namespace app::app {
struct App;
}
namespace automation {
struct Automation;
struct Marker;
struct ParamDesc;
}  // namespace automation
namespace app::arrange {
struct MenuCommand;
}
namespace app::views {
class AppRequests;
class EngineReads;
struct Snapshot;
struct ViewIo;
}  // namespace app::views
namespace model {
struct Project;
struct Track;
}  // namespace model

namespace app::menu {

// Draws the entries of `menu`; the action of the entry clicked this frame, if any (a swatch's
// action carries the chosen "color" as well).
// `app` draws the rows that need the application (the meter picker); without it they are left out.
std::optional<MenuAction> draw_menu(const Menu& menu, app::App* app = nullptr);
// The same with the insert rows drawn from a view's io (the meter rows are left out).
std::optional<MenuAction> draw_menu(const Menu& menu, const views::ViewIo& io);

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
// The top bar's key popup `popup_id` (opened by the caller), 250 points wide: tonic chips and
// scale rows; whether it is open.
bool show_key_popup(views::AppRequests& requests, const model::Project& project, const char* popup_id);

// The marker strip's menus: a marker's flag menu (the marker and its section's end, seconds)
// and the empty strip's menu at a ruler time (seconds). `open_*` open them on a right-click;
// `marker_menus` draws whichever is open, every frame, in the same window.
void open_marker_menu(const automation::Marker& marker, double section_end);
void open_ruler_marker_menu(double time);
void marker_menus(views::AppRequests& requests, const model::Project& project);

// The tempo lane's menu: `open_tempo_lane_menu` on a right-click with what lay under the
// pointer; `tempo_lane_menus` draws it every frame in the same window.
void open_tempo_lane_menu(const TempoLaneTarget& target);
void tempo_lane_menus(app::App& app, const model::Project& project);

// The automation menu of a track (or "master") inside its open popup: the chosen entry's
// commands are appended to `out` for the automation button to send after drawing.
void automation_menu_popup(const views::Snapshot& snap, const views::EngineReads& reads,
                           const std::string& name, const automation::Automation& automation,
                           const std::string& target, std::vector<arrange::MenuCommand>& out);
// The automatable parameters of `target`: from the snapshot, or, for a target with hosted
// plugins, from the engine once per target and project generation.
std::vector<automation::ParamDesc> automation_params(const views::Snapshot& snap,
                                                     const views::EngineReads& reads,
                                                     std::string_view target);

// Whether the engine has the video commands (video_import, video_offset, video_hit_*,
// video_remove) in its command table; without them the video lane's menus show their rows
// disabled.
bool video_commands_available(const app::App& app);

// Where the entries of the menu drawn last stood on screen (points), in entry order, for tests
// that click them through the raw-input hook. Separators and rows drawn elsewhere are left out.
struct DrawnEntry {
  std::string text;
  float left = 0, top = 0, right = 0, bottom = 0;
};
const std::vector<DrawnEntry>& last_drawn_menu();

}  // namespace app::menu
