#pragma once
// The automation lanes under a track (and under the master): the curve of one lane over the
// timeline with its points, fill, bar lines and read-out labels, and the gestures that edit it
// (click to add, double click to delete, drag a point, bend a segment, select, offset or scale
// a range, draw with the pencil). Every edit leaves as `automation_set` with the whole lane
// ("mode": "all"); the lane shows the sent points until the next snapshot carries them.
// Main thread, inside the frame.

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/features/arrange/automation_range.h"
#include "engine/model/automation.h"
#include "panels/geometry.h"
#include "panels/theme.h"
#include "ui/actions/context_menus.h"

struct ImDrawList;
namespace tempo {
class TempoMap;
}
namespace model {
struct Project;
struct Track;
}  // namespace model
namespace automation {
struct ParamDesc;
}
namespace app::app {
struct App;
}
namespace app::views {
class CommandSink;
struct ViewIo;
}  // namespace app::views

namespace app::arrange {

struct SnapRule;

enum class DragKind : std::uint8_t { pencil, move_point, bend, select_range, offset_range, scale_range };

}  // namespace app::arrange

namespace app::automation_ui {

// The drag in progress on one lane. `slot`: the point or segment index (move, bend), the snapped
// press time (select range) or the last drawn point's time (pencil); `value`: the bend before the
// drag or the last drawn point's value.
struct LaneDrag {
  arrange::DragKind kind = arrange::DragKind::select_range;
  std::optional<double> slot;
  double value = 0;
  std::string track;
  std::string key;
  std::vector<automation::Point> start;
  std::vector<automation::Point> working;
  panels::Vec2 press;
};

}  // namespace app::automation_ui

namespace app::arrange {

// The last edit a drag sent, shown until the snapshot changes (or 0.6 s pass).
struct PendingEdit {
  automation_ui::LaneDrag drag;
  std::uint64_t generation = 0;
  double time = 0;
};

struct MenuTarget {
  bool point_hit = false;
  std::size_t index = 0;
  LaneRef lane;
  double time = 0;
  double value = 0;
};

// One lane's horizontal and vertical mapping.
struct LaneGeometry {
  panels::Rect rect;  // the lane
  float left = 0;     // x of `first_time`
  double first_time = 0;
  double pps = 100;  // points per second
  float x(double t) const { return left + static_cast<float>((t - first_time) * pps); }
  double t(float xx) const { return first_time + static_cast<double>(xx - left) / pps; }
  float h() const { return rect.height() - 16 > 1 ? rect.height() - 16 : 1; }  // value area
  float y(double n) const { return rect.bottom - 8 - static_cast<float>(n) * h(); }
  // The normalised value of a pointer height (clamped to the value area).
  double norm_at(float yy) const;
};

// The shown point within 7 points of `at` (the nearest; the first of equal distances).
std::optional<std::size_t> point_near(const std::vector<automation::Point>& points, const LaneGeometry& g,
                                      const automation::ParamDesc& desc, panels::Vec2 at);
// The bendable segment under `at`: its first point's index.
std::optional<std::size_t> segment_under(const std::vector<automation::Point>& points, const LaneGeometry& g,
                                         const automation::ParamDesc& desc, panels::Vec2 at);

// A bend drag's read-out: "curve <n> %", n = -100 x the bend with its sign and no decimals
// ("curve +25 %" for -0.25); a bend that rounds to 0 reads "curve +0 %".
std::string bend_readout_text(double bend);

// The lane's points with a click at (time, value) added: points at that instant replaced.
std::vector<automation::Point> with_point(std::vector<automation::Point> points, double time, double value,
                                          bool stepped);
// Copies the range [a, b] of a lane: inner points relative to a, framed by the lane's values at
// a and b when it has points. Empty when the lane has none.
std::vector<automation::Point> copy_range(const std::vector<automation::Point>& points, double a, double b);
// The lane's points with the clipboard pasted at `time` (values clamped to the parameter).
std::vector<automation::Point> pasted(std::vector<automation::Point> points,
                                      const std::vector<automation::Point>& clipboard, double length,
                                      double time, const automation::ParamDesc& desc);

// The x of a lane's bar lines over [from, to]: one every bar at least 12 points right of the last
// one drawn.
std::vector<float> bar_line_xs(const model::Project& project, const LaneGeometry& g, double from, double to);

// The lane menu's own steps (local actions): copy the selected range, delete it, paste at
// {"time"}.
inline constexpr std::string_view k_copy_range = "automation_copy_range";
inline constexpr std::string_view k_delete_range = "automation_delete_range";
inline constexpr std::string_view k_paste_here = "automation_paste_here";

// A scripted hover position for screenshots: "x, y" (two numbers split at the first comma, each
// trimmed); anything else, or text that is not valid UTF-8, is none.
std::optional<panels::Vec2> parse_auto_hover(std::string_view text);

// The number of shown lanes.
std::size_t shown_lanes(const automation::Automation& a);

}  // namespace app::arrange

namespace app::automation_ui {

// Shared by every lane, the arrangement's copy and paste keys and the automation button.
struct AutomationUiState {
  // `range`: the selected time range, which the Delete key also removes the points of.
  // `point`: the selected point, which the Delete key removes.
  AutomationUiState(std::optional<arrange::TimeSelection>& range,
                    std::optional<arrange::PointSelection>& point)
      : selection(range), point(point) {}

  std::optional<arrange::MenuTarget> menu_target;
  std::optional<LaneDrag> drag;
  std::optional<arrange::PendingEdit> pending;
  std::vector<automation::Point> clipboard;  // times relative to the copied range's start
  double clipboard_length = 0;
  std::optional<arrange::TimeSelection>& selection;
  std::optional<arrange::PointSelection>& point;
  std::optional<arrange::LaneRef> selected_lane;
  std::optional<std::pair<arrange::LaneRef, std::size_t>> hovered_point;
  bool env_menu_opened = false;  // the automation menu was opened once from the environment
};

// {"time" (5 decimals), "value", "curve", "bend" (3 decimals)}; a number that is not finite is null.
nlohmann::json point_json(const automation::Point& p);
nlohmann::json points_json(const std::vector<automation::Point>& points);
// `automation_set` with the lane's target fields, "mode": "all" and the points.
void send_automation_set(views::CommandSink& sink, std::string_view track, std::string_view key,
                         const std::vector<automation::Point>& points);

// The pointer time on the grid of `rule` (snap on, Alt not held), else max(t, 0); not a number
// is 0.
double snap_lane_time(bool alt, const model::Project& project, const arrange::SnapRule& rule, double t);
// Appends the start points strictly inside (a, b) with their values moved by `offset` in the
// normalised scale.
void extend_shifted_points(std::vector<automation::Point>& out, const std::vector<automation::Point>& start,
                           double a, double b, const automation::ParamDesc& desc, double offset);

// Pastes the state's clipboard into the lane at `time` and sends the lane; nothing when the
// key names no parameter or the clipboard is empty.
void paste_at(views::CommandSink& sink, AutomationUiState& st, const model::Project& project,
              std::string_view track, std::string_view key, double time);

// Draws and handles one lane of the snapshot's project. `visible`: the part of the arrangement on
// screen; `track`: for its clips (null for the master); `pencil`: the pointer draws (the
// arrangement's tool). Edited times snap as the arrangement does, at the lane's zoom.
void automation_lanes(const views::ViewIo& io, AutomationUiState& st, bool pencil, panels::Rect visible,
                      const arrange::LaneGeometry& g, const std::string& track_id,
                      const automation::Lane& lane, const automation::ParamDesc& desc,
                      panels::theme::Color colour, const model::Track* track);

// A lane's short label: device parameters from their key ("b3_gain" → "Band 3 gain",
// "threshold_db" → "Threshold"), others by their display name.
std::string param_label(const automation::ParamDesc& desc);

// The context menu of a lane opened at `target`: the point's value, delete, hold, straighten and
// set to the control's value (or add a point), the range rows, paste, lane on, hide, clear.
menu::Menu lane_menu(const arrange::MenuTarget& target, const automation::ParamDesc& desc,
                     const automation::Lane& lane, const std::optional<arrange::TimeSelection>& selection,
                     bool clipboard_empty, const model::Project& project);

// TEMBRIX_AUTO_HOVER read through arrange::parse_auto_hover.
std::optional<panels::Vec2> auto_hover_env();

// The bar lines of a lane over [from, to]: 1-point lines #1a1c20 from the top of `rect` to its
// bottom, each at least 12 points right of the last one drawn; `last_x` carries that line
// between calls (start it at -infinity).
void paint_bar_lines(const ::tempo::TempoMap& map, const std::function<float(double)>& x_of, float& last_x,
                     ImDrawList* painter, panels::Rect rect, double from, double to);

}  // namespace app::automation_ui

namespace app::arrange {

// Once per frame before the lanes: the pending edit expires with a new snapshot or after 0.6 s,
// the hovered point is cleared.
void begin_frame(const views::ViewIo& io, automation_ui::AutomationUiState& st);
// The copy (Ctrl+C) and paste (Ctrl+V, at the playhead) keys over the selected range and lane.
void copy_paste_keys(const views::ViewIo& io, automation_ui::AutomationUiState& st);

}  // namespace app::arrange
