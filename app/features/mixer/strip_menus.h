#pragma once
// The small popup menus of a channel strip and a track header: the whole insert chain, the
// inserts a strip had no room for, the strip's own menu, a send's menu, "Add a send", the
// output menu and the empty insert place's paste menu; and the menu of one insert with the
// paste entries of the copied insert. Each is a model built fresh every frame from the
// snapshot (testable without a window); the `*_popup` functions draw a model inside the open
// popup and carry out the row chosen. Main thread.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/features/mixer/insert_drag.h"
#include "panels/geometry.h"
#include "ui/actions/context_menus.h"

namespace app::app {
struct App;
}
namespace app::views {
class AppRequests;
struct ViewIo;
}  // namespace app::views

namespace app::mixer {

// The hardware outputs offered below the buses: (output value, label, second line).
struct HardwareOutput {
  std::string_view output, label, detail;
};
inline constexpr HardwareOutput k_hardware_outputs[] = {
    {"monitor", "Monitor only", "Heard, not in the mix"},
    {"out 3-4", "Outputs 3-4", "Headphones, not in the mix"},
    {"out 5-6", "Outputs 5-6", "Headphones, not in the mix"},
    {"out 7-8", "Outputs 7-8", "Headphones, not in the mix"}};

// The buses the track does not send to yet, as (bus id, name), in project order (never itself).
std::vector<std::pair<std::string, std::string>> free_buses(const model::Project& project,
                                                            const model::Track& track);
// The track's sends as `track_set` takes them, with a new send to `bus` at −12 dB appended, with
// the send at `remove` left out, or with the send at `index` at `level_db`.
nlohmann::json sends_with(const model::Track& track, const std::string& bus);
nlohmann::json sends_without(const model::Track& track, std::size_t remove);
nlohmann::json sends_with_level(const model::Track& track, std::size_t index, double level_db);

// The models. `insert_at` is where the effect picker would add a new insert.
menu::Menu chain_menu(const model::Project& project, const model::Track& track,
                      std::optional<std::size_t> insert_at,
                      const std::optional<mixer::InsertClipboard>& clip);
menu::Menu more_inserts_menu(const std::string& target, const std::vector<model::Plugin>& chain,
                             std::size_t shown, std::optional<std::size_t> insert_at);
menu::Menu strip_menu(const model::Track& track);
// Nothing to choose when `send` no longer names one of the track's sends.
menu::Menu send_menu(const model::Track& track, std::size_t send);
menu::Menu add_send_menu(const model::Project& project, const model::Track& track);
menu::Menu output_menu(const model::Project& project, const model::Track& track);
// The words of a track's output in its routing row: "Master", a monitor or hardware route's
// label (the route read as the engine reads it), the bus's name, or "?" when it has gone.
std::string output_label(const model::Project& project, const model::Track& track);
menu::Menu empty_insert_menu(const model::Project& project, std::string_view target,
                             const std::optional<mixer::InsertClipboard>& clip);

// The body of a track header's chain popup: the chain menu with its caption, its insert rows
// drawn from `io`, 1 point apart, at least 236 points wide.
void chain_popup_list(const views::ViewIo& io, const std::string& track_id);

// Draws `menu` (after widening the popup to `min_width` points), its insert rows from `io`, and
// carries out the choice through the requests.
void show_menu(const views::ViewIo& io, const menu::Menu& menu, float min_width);
// The same for a menu without insert rows.
void show_menu(views::AppRequests& requests, const menu::Menu& menu, float min_width);

}  // namespace app::mixer

namespace app::track_inserts {

// "Paste Insert" (disabled without a copied insert) and, when some channel can take it,
// "Paste on Every Channel" (every track but the copy's own, one undo step).
menu::Menu paste_insert_menu(const model::Project& project, std::string_view target,
                             const std::optional<mixer::InsertClipboard>& clip,
                             std::optional<std::size_t> insert_at);

// The menu of one insert at `position` in a chain of `count` on `target` (a track id or
// "master"). `running`: a hosted plugin's process answers (no trouble status); `anchor` is the
// slot, where the effect picker opens for "Replace…".
struct InsertMenuInput {
  std::string target;
  model::Plugin device;
  std::size_t position = 0;
  std::size_t count = 1;
  bool running = true;
  panels::Rect anchor;
};
menu::Menu insert_menu(const model::Project& project, const InsertMenuInput& input,
                       const std::optional<mixer::InsertClipboard>& clip);
// The insert menu's width: at least `k_insert_menu_min_width`, at most `k_insert_menu_max_width`.
inline constexpr float k_insert_menu_min_width = 230, k_insert_menu_max_width = 260;
// Begins the insert menu's popup `id` (opened with ImGui::OpenPopup), held to the menu's widths;
// true while it is open (end it with ImGui::EndPopup).
bool begin_insert_menu(const char* id);
// Draws the insert's menu inside the open popup, reading the plugin's status and the copied
// insert, and carries out the choice.
void insert_menu_popup(const views::ViewIo& io, const std::string& target, const model::Plugin& device,
                       std::size_t position, std::size_t count, panels::Rect anchor);

}  // namespace app::track_inserts
