#pragma once
// The panel of a click track's metronome device: where the transport stands in the bar as a
// strip of beat cells, the click's sound, clicks per beat, bar accent and levels, its output
// route and the bounce of the click to audio. Keeps nothing between frames but the toolkit's
// per-id memory: a refused command shows in the status line only. Main thread, inside a frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/util/cmd_result.h"
#include "panels/geometry.h"

namespace app::views {
class CommandSink;
class AppRequests;
}  // namespace app::views
namespace app::inspector::panels {
struct PanelCtx;
struct DevicePanelState;
}  // namespace app::inspector::panels

namespace app::inspector::click {

// The name of a note value 1, 2, 4 … 64 ("whole", "1/2" … "1/64"); empty for any other.
std::string note_value_name(std::uint32_t value);
// The cells of a bar: `count` cells from `left` to `right`, 3 apart (1 above 40 cells), each
// at least 1 wide; the width of one.
float cell_width(float left, float right, std::uint32_t count) noexcept;
float cell_gap(std::uint32_t count) noexcept;
// The cell lit at `in_bar` beats into the bar, at most the last.
std::uint32_t current_cell(double in_bar, std::uint32_t subdivision, std::uint32_t count) noexcept;
// The route description under the output picker and whether the route is in the mix. `bus_name`
// is the name of the track `output` names, none when the project has no such track ("?").
struct RouteText {
  std::string text;
  bool in_mix = false;
};
RouteText route_text(std::string_view output, std::optional<std::string_view> bus_name);

// The reply of "click_bounce": the status line says how much was printed, or the error. On
// success the printed track and its clip (the reply's "track" and "clip") become the
// selection, through `requests` when there are any.
void on_click_bounced(views::CommandSink& sink, views::AppRequests* requests,
                      const commands::CmdResult& result);

}  // namespace app::inspector::click

namespace app::inspector::panels {
void click_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
}  // namespace app::inspector::panels
