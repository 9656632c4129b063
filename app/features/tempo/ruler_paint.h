#pragma once
// The toolkit side of the time grid: draws the grid lines, the bar ruler, the tempo lane's
// bar lines and the tempo icon that the pure functions of ui/view_calc/ruler_grid.h compute.
// Main thread, inside a toolkit frame, every frame.

#include <cstdint>
#include <vector>

#include "ui/view_calc/ruler_grid.h"

struct ImDrawList;

namespace app::views {

// Shape records in the toolkit's painter (colours 0xAARRGGBB, straight alpha).
void paint_lines(ImDrawList* painter, const std::vector<Line>& lines);
void paint_labels(ImDrawList* painter, const std::vector<Label>& labels);

}  // namespace app::views

namespace app::arrange {

// The vertical grid lines behind the clip lanes, from `rect`'s top to `end_y`.
void paint_grid_lines(ImDrawList* painter, const views::Rect& rect, const ::tempo::TempoMap& map,
                      const tempo_ui::Grid& grid, float end_y, double zoom, const TimeToX& to_x,
                      const XToTime& to_time);
// The bar and beat ruler in `rect`.
void paint_ruler(ImDrawList* painter, const views::Rect& rect, const ::tempo::TempoMap& map,
                 const TimeToX& to_x, const XToTime& to_time);

}  // namespace app::arrange

namespace app::tempo_ui {

// The faint bar lines of the tempo lane over `rect`'s height for the bars in [t0, t1];
// `last_x` carries the last line drawn between calls.
void paint_bar_lines(const ::tempo::TempoMap& map, ImDrawList* painter, const views::Rect& rect,
                     const arrange::TimeToX& to_x, float& last_x, double t0, double t1);

}  // namespace app::tempo_ui

namespace app::transport {

// The tempo icon centred in `rect`, in `colour` (0xAARRGGBB).
void paint_small_icon(ImDrawList* painter, const views::Rect& rect, std::uint32_t colour);

}  // namespace app::transport
