/*
 * Turns computed grid, ruler and icon shapes into draw calls. The functions that take a tempo map
 * pass it, with the conversions between time and x, to a calculation and then paint the records
 * that come back. The two painters for lines and labels are shared by the grid and the ruler.
 * Nothing is kept here between calls; the one running value, `last_x`, belongs to the caller.
 */
#include "app/features/tempo/ruler_paint.h"

#include <imgui.h>

#include <algorithm>

#include "app/kit/widgets/draw.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::views {
namespace {

// 0xAARRGGBB (straight alpha) in the toolkit's packed form.
ImU32 ruler_packed(std::uint32_t argb) noexcept {
  // Each cast keeps the low byte after the shift, so 0x80FF0000 gives red 255, green 0, blue 0 and
  // alpha 128.
  return panels::theme::packed(
      panels::theme::rgb(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                         static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)));
}

panels::theme::Color ruler_colour(std::uint32_t argb) noexcept {
  return panels::theme::rgb(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                            static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24));
}

}  // namespace

void paint_lines(ImDrawList* p, const std::vector<Line>& lines) {
  using ::app::widgets::hairline_at;
  for (const Line& l : lines) {
    // The ends are copied because snapping moves them and the records are const. Only lines of
    // width 1 whose ends agree exactly in x or y are snapped; slanted and wider ones keep their
    // coordinates.
    ImVec2 a(l.a.x, l.a.y), b(l.b.x, l.b.y);
    // A 1-point grid or ruler line falls on one pixel column (or row), not across two.
    if (l.width == 1 && a.x == b.x) a.x = b.x = hairline_at(a.x);
    if (l.width == 1 && a.y == b.y) a.y = b.y = hairline_at(a.y);
    p->AddLine(a, b, ruler_packed(l.colour), l.width);
  }
}

void paint_labels(ImDrawList* p, const std::vector<Label>& labels) {
  for (const Label& l : labels)
    panels::widgets::paint_text(p, panels::widgets::k_left_center, l.text, ruler_colour(l.colour),
                                {l.at.x, l.at.y}, l.size,
                                l.monospace ? panels::theme::Face::mono : panels::theme::Face::regular);
}

}  // namespace app::views

namespace app::arrange {

void paint_grid_lines(ImDrawList* p, const views::Rect& rect, const ::tempo::TempoMap& map,
                      const tempo_ui::Grid& grid, float end_y, double zoom, const TimeToX& to_x,
                      const XToTime& to_time) {
  views::paint_lines(p, grid_lines(rect, map, grid, end_y, zoom, to_x, to_time));
}

void paint_ruler(ImDrawList* p, const views::Rect& rect, const ::tempo::TempoMap& map, const TimeToX& to_x,
                 const XToTime& to_time) {
  const RulerMarks marks = ruler_marks(rect, map, to_x, to_time);
  // Lines go first so that the labels lie on top of them.
  views::paint_lines(p, marks.lines);
  views::paint_labels(p, marks.labels);
}

}  // namespace app::arrange

namespace app::tempo_ui {

void paint_bar_lines(const ::tempo::TempoMap& map, ImDrawList* p, const views::Rect& rect,
                     const arrange::TimeToX& to_x, float& last_x, double t0, double t1) {
  const ImU32 c = views::ruler_packed(arrange::k_lane_bar_line);
  // `last_x` is handed on by reference, so a caller can continue from one range of bars to the
  // next.
  for (const float x : arrange::lane_bar_lines(map, to_x, last_x, t0, t1))
    p->AddLine(ImVec2(::app::widgets::hairline_at(x), rect.top),
               ImVec2(::app::widgets::hairline_at(x), rect.bottom), c);
}

}  // namespace app::tempo_ui

namespace app::transport {

void paint_small_icon(ImDrawList* p, const views::Rect& rect, std::uint32_t colour) {
  const arrange::TempoIcon icon = arrange::small_icon(rect, colour);
  // A fully transparent colour has nothing to draw.
  if ((colour >> 24) == 0) return;
  const ImU32 c = views::ruler_packed(colour);
  if (!icon.line.empty()) {
    ImVec2 pts[4];
    // The array holds four points. This loop and the count passed below stop at the same limit, so
    // a longer line is cut and a shorter one passes no unset points.
    for (std::size_t i = 0; i < 4 && i < icon.line.size(); ++i)
      pts[i] = ImVec2(icon.line[i].x, icon.line[i].y);
    p->AddPolyline(pts, static_cast<int>(std::min<std::size_t>(icon.line.size(), 4)), c, ImDrawFlags_None,
                   icon.line_width);
  }
  for (const views::Rect& s : icon.squares)
    p->AddRectFilled(ImVec2(s.left, s.top), ImVec2(s.right, s.bottom), c);
}

}  // namespace app::transport
