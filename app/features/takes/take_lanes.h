#pragma once
// The take lanes under a track whose take lanes are open: a 22-pt comp strip showing which take
// plays where (with the comp boundaries, their crossfade bars and handles) and one 36-pt row per
// take with its material, the part the comp uses and its phrase scores. Dragging a boundary
// moves it, dragging a bar's end sets its crossfade, dragging along a row paints that take over
// the range and clicking a row gives the segment there to that take. In the header column the
// takes header: the toggle, the comp header and a header per take row. Every edit leaves as a
// takes command. Main thread, inside the frame.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "panels/geometry.h"
#include "panels/theme.h"
#include "ui/actions/context_menus.h"

struct ImDrawList;

namespace model {
struct Clip;
struct Project;
struct Track;
}  // namespace model
namespace takes {
struct TakeGroup;
}
namespace app::app {
struct App;
}
namespace app::views {
struct Area;
struct ViewIo;
class AppRequests;
class CommandSink;
}  // namespace app::views
namespace app::arrange {
struct ArrangeState;
struct TimeView;
struct RowLayout;
}  // namespace app::arrange

namespace app::takes_ui {

struct TakesState;

// A comp boundary being dragged: its clip, number j (1-based, between segments j - 1 and j),
// the shown time (timeline seconds) and crossfade (seconds); `fade`: an end of the bar.
struct BoundaryDrag {
  std::string clip;
  std::size_t index = 0;
  double time = 0;
  double xfade = 0;
  bool fade = false;
};
// A take being painted over a range of a clip (timeline seconds, in the order made).
struct CompPaint {
  std::string clip;
  std::size_t take = 0;  // 0-based
  double start = 0;
  double end = 0;
};
// A take name being edited: key "take:<clip id>:<k>".
struct RenamingTake {
  std::string key;
  std::string text;
  bool focus_given = false;
};

inline constexpr float k_comp_strip = 22;
inline constexpr float k_take_row = 36;

// Timeline seconds of group time g.
double timeline_of(const model::Clip& clip, double g);
// The number of take rows of a track (the most takes among its unflattened groups) and whether
// it has any take group at all.
std::size_t take_rows(const model::Track& track, bool* any_group = nullptr);

// The command of a finished boundary drag (none when nothing changed).
std::optional<nlohmann::json> boundary_command(const BoundaryDrag& drag, const model::Clip& clip);
// The command of a finished paint stroke (none for a stroke under 3 points at `zoom`).
std::optional<nlohmann::json> paint_command(const CompPaint& paint, double zoom);
// The command of a click on take row k at timeline time t of `clip` (none when that take already
// plays there or no segment is found).
std::optional<nlohmann::json> row_click_command(const model::Clip& clip, std::size_t k, double t);
// A boundary's move limits: 5 ms inside its neighbouring segments and the clip.
std::pair<double, double> boundary_limits(const model::Clip& clip, std::size_t j);

// The key under which take k of a clip is renamed: "take:<clip id>:<k>".
std::string rename_key(const std::string& clip, std::size_t k);
// The take row menu's rename step (local action): {"key", "name"}.
inline constexpr std::string_view k_rename_take = "rename_take";
// The context menu of take row k for `clip`: use throughout, solo or back to the comp, rename,
// the colour swatches, the rating and delete (only with more than one take). Empty when the clip
// has no take k.
menu::Menu take_lane_menu(const model::Clip& clip, std::size_t k);

// The end of a take name's edit: the trimmed text, when not empty, not cancelled (Escape) and
// not the take's name already, leaves as `take_rename`.
void end_take_rename(views::CommandSink& sink, const model::Clip& clip, std::size_t k, std::string text,
                     bool cancelled);

// Automatic comping of a clip's takes on a thread of its own (scoring every take is slow); the
// reply says which takes the comp uses ("Comped from takes 1, 3 with 2 switches") or the error.
void comp_auto(views::CommandSink& sink, const std::string& clip);
std::string comp_auto_text(const nlohmann::json& reply);

// Draws one audio take's waveform between timeline times from and to into rect (nothing while
// its peaks are not cached).
void draw_take_clip(views::AppRequests& requests, ImDrawList* painter, panels::Rect rect,
                    panels::Rect visible, const model::Clip& clip, const ::takes::TakeGroup& group,
                    std::size_t k, const model::Project& project, double from, double to,
                    panels::theme::Color colour);

// Carries out a pending `TakesState::take_reveal` once the lanes are wider than 50 points: zooms
// so the range fills the lanes (12 points spare at the left), drops the pending fit, scrolls the
// track to 1.5 track heights below the lanes top and asks for a repaint; otherwise keeps it
// pending. It moves the arrangement's own view, so the arrangement runs it before the lanes.
void take_reveal(arrange::ArrangeState& st, views::CommandSink& sink, const model::Project& project,
                 const panels::Rect& lanes, const arrange::RowLayout& rows);

// The lanes of every track whose take lanes are open; before the clip lanes' own area takes the
// pointer. Edited times snap as the arrangement does (Alt held: free).
void take_lanes(const views::ViewIo& io, TakesState& st, const views::Area& area,
                const arrange::TimeView& view, const arrange::RowLayout& rows);

// Where a track header's take-lanes toggle sits: a small one in headers under 64 pt, else at the
// bottom left, or at the right end of the insert row's place when the bottom is too close to it
// (the insert row then leaves it room; see `takes_badge_clearance`).
panels::Rect takes_toggle_rect(float left, float right, float top, float height, bool inserts_shown,
                               bool has_takes);

// The take controls in the header column: toggle, comp header and take rows; `inserts_shown`:
// the headers show their insert rows (the toggle then keeps clear of them).
void takes_header(const views::ViewIo& io, TakesState& st, panels::Rect column,
                  const arrange::RowLayout& rows, bool inserts_shown);

}  // namespace app::takes_ui
