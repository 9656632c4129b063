#pragma once
// Showing a context-menu model with the toolkit. Main thread, inside an open popup, every frame
// while it is open. Carrying out the entry chosen over the application is menu_app.h's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/automation.h"
#include "ui/actions/context_menus.h"

namespace automation {
struct Automation;
struct ParamDesc;
}  // namespace automation
namespace app::arrange {
struct MenuCommand;
}
namespace app::tempo_ui {
struct MeterPickerState;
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
// action carries the chosen "color" as well). The rows that need a view's io (inserts, meters)
// are left out.
std::optional<MenuAction> draw_menu(const Menu& menu);
// The same with the insert rows drawn from a view's io (the meter rows are left out).
std::optional<MenuAction> draw_menu(const Menu& menu, const views::ViewIo& io);
// The same with the meter rows drawn as well, their pickers keeping `meter`.
std::optional<MenuAction> draw_menu(const Menu& menu, const views::ViewIo& io,
                                    tempo_ui::MeterPickerState& meter);

// The top bar's key popup `popup_id` (opened by the caller), 250 points wide: tonic chips and
// scale rows; whether it is open.
bool show_key_popup(views::AppRequests& requests, const model::Project& project, const char* popup_id);

// What the marker strip's right-click chose, kept by the strip's owner while its menu is open.
struct MarkerMenuTarget {
  automation::Marker marker;
  double section_end = 0;
  double ruler_time = 0;
};

// The marker strip's menus: a marker's flag menu (the marker and its section's end, seconds)
// and the empty strip's menu at a ruler time (seconds). `open_*` open them on a right-click;
// `marker_menus` draws whichever is open, every frame, in the same window.
void open_marker_menu(MarkerMenuTarget& target, const automation::Marker& marker, double section_end);
void open_ruler_marker_menu(MarkerMenuTarget& target, double time);
void marker_menus(const MarkerMenuTarget& target, views::AppRequests& requests,
                  const model::Project& project);

// The tempo lane's menu: `open_tempo_lane_menu` on a right-click keeps what lay under the
// pointer in `kept`; `tempo_lane_popup` draws the open menu every frame in the same window, its
// meter rows from `io`, and answers the entry chosen.
void open_tempo_lane_menu(TempoMenuTarget& kept, const TempoMenuTarget& target);
std::optional<MenuAction> tempo_lane_popup(const views::ViewIo& io, tempo_ui::MeterPickerState& meter,
                                           const model::Project& project, const TempoMenuTarget& target);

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

// Where the entries of the menu drawn last stood on screen (points), in entry order, for tests
// that click them through the raw-input hook. Separators and rows drawn elsewhere are left out.
struct DrawnEntry {
  std::string text;
  float left = 0, top = 0, right = 0, bottom = 0;
};
const std::vector<DrawnEntry>& last_drawn_menu();

}  // namespace app::menu
