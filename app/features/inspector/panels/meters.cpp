/*
 * Paints a dynamics device's level history and gain reduction into the current ImGui window,
 * afresh on each call and with no state kept in between. The data starts in a tap's rings: a
 * TracePlot names the tap, the rectangle and the dB limits, and the trace painters read the newest
 * values and map them to points on that shared scale. dynamics_meters stacks the pieces in layers:
 * background, grid, traces, legend and, last, the frame. The badge, the readout band and the
 * column split take plain numbers and rectangles instead of a tap. Later calls cover earlier ones,
 * so their order matters.
 */
#include "app/features/inspector/panels/meters.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;
using kit::graph_fill;
using kit::graph_frame;
using kit::graph_header_rule;

using kit::col;
using kit::col_frac;
using kit::hairline_at;
using kit::k_caption;

// The 1e-7 floor keeps zero and negative input away from the logarithm, so silence reads as -140
// dB. An amplitude of 1 gives 0 dB, 0.5 about -6 dB.
float db_of(float amplitude) { return 20.0f * std::log10(std::max(amplitude, 1e-7f)); }

// A missing tap or a ring the device does not have gives an empty list, which the trace painters
// treat as nothing to draw.
std::vector<float> newest(const TracePlot& plot, std::size_t ring) {
  if (plot.tap == nullptr || ring >= plot.tap->ring_count()) return {};
  return dsp::tap::read_ring(plot.tap->ring(ring), plot.count);
}

// Spreads n values so that the first sits on the left edge and the last on the right: with 240
// values, index 239 lands at 239/239 of the width. Counting n as at least 2 keeps the divisor from
// reaching zero.
float x_at(const TracePlot& plot, std::size_t i, std::size_t n) {
  return plot.rect.left +
         plot.rect.width() * static_cast<float>(i) / static_cast<float>(std::max<std::size_t>(n, 2) - 1);
}

}  // namespace

std::vector<GridLine> db_grid_lines(Rect r, float floor_db, float top_db, float step) {
  std::vector<GridLine> out;
  // A step of zero or less would never bring v down to the floor, and equal limits would divide by
  // zero below.
  if (step <= 0 || top_db <= floor_db) return out;
  // For a floor of -60, a top of 6 and a step of 12 this starts at floor(0.5) * 12 = 0 and yields
  // 0, -12, -24, -36 and -48; -60 itself is left out because v must stay above the floor.
  for (float v = std::floor(top_db / step) * step; v > floor_db; v -= step) {
    const float y = hairline_at(r.bottom - r.height() * (v - floor_db) / (top_db - floor_db));
    // The line's pixel row is centred half a point below `y`; that centre must lie more than 6
    // points inside both edges.
    if (y + 0.5f > r.top + 6 && y + 0.5f < r.bottom - 6) out.push_back({v, y});
  }
  return out;
}

void paint_db_grid(Rect r, float floor_db, float top_db, float step) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  for (const GridLine& g : db_grid_lines(r, floor_db, top_db, step)) {
    // The 0 dB line is drawn brighter than the rest. The exact comparison works because
    // whole-number steps reach zero without rounding.
    p->AddLine(ImVec2(r.left, g.y), ImVec2(r.right, g.y),
               col(g.db == 0 ? theme::rgb(0x25, 0x28, 0x2d) : theme::rgb(0x1a, 0x1c, 0x20)));
    // A negative zero also compares equal to 0 and is swapped for a plain one, so the label cannot
    // come out as "-0".
    pw::paint_text(p, pw::Align{0x202}, fmt::format("{:.0f}", g.db == 0 ? 0.0f : g.db), k_caption,
                   {r.right - 4, g.y - 6 + 4}, 8, theme::Face::mono);
  }
}

void paint_level_trace(const TracePlot& plot, std::size_t ring, Color color, float fill_alpha,
                       float line_alpha) {
  // The trace spans the full width however many values the ring returned, so a short history is
  // stretched rather than left-aligned.
  const std::vector<float> v = newest(plot, ring);
  if (v.size() < 2) return;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Rect& r = plot.rect;
  std::vector<Vec2> pts;
  pts.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Position between the two limits, held inside the plot. With limits of -60 and 6, full scale
    // (0 dB) gives 60/66, about 0.91 of the height. The limits must differ, since their distance
    // is the divisor.
    const float t = std::clamp((db_of(v[i]) - plot.floor_db) / (plot.top_db - plot.floor_db), 0.0f, 1.0f);
    pts.push_back({x_at(plot, i, v.size()), r.bottom - t * r.height()});
  }
  // An alpha of 0 switches the fill or the line off separately; dynamics_meters draws the output
  // and key as bare lines this way.
  if (fill_alpha > 0)
    kit::fill_under(p, pts, r.bottom, col_frac(color, fill_alpha), col_frac(color, fill_alpha / 4));
  if (line_alpha > 0) kit::polyline(p, pts, col_frac(color, line_alpha), 1.2f);
}

void paint_gr_trace(const TracePlot& plot, std::size_t ring, Color color) {
  const std::vector<float> v = newest(plot, ring);
  if (v.size() < 2) return;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Rect& r = plot.rect;
  std::vector<Vec2> pts, edge;
  pts.reserve(v.size());
  edge.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const float x = x_at(plot, i, v.size());
    // Reduction uses the same dB per point as the level traces, measured down from the top: over a
    // 66 dB span, 6 dB hangs 1/11 of the height. Negative values stay on the top edge and large
    // ones stop at the bottom.
    pts.push_back(
        {x, r.top + std::min(std::max(v[i], 0.0f) * r.height() / (plot.top_db - plot.floor_db), r.height())});
    // The flat upper border gets the same x as the curve, point for point, to pair with it in the
    // fill.
    edge.push_back({x, r.top});
  }
  kit::fill_between(p, edge, pts, col(color, 51), col(color, 107));
  kit::polyline(p, pts, col(color), 1.3f);
}

double trace_peak(const TracePlot& plot, std::size_t ring) {
  if (plot.tap == nullptr || ring >= plot.tap->ring_count()) return 0;
  // Four values are read whatever plot.count says; the rectangle and dB limits play no part here.
  const std::vector<float> v = dsp::tap::read_ring(plot.tap->ring(ring), 4);
  double peak = 0;
  for (float x : v) peak = std::max(peak, static_cast<double>(x));
  return peak;
}

void paint_legend(Rect r, const char* title, const char* short_title, std::span<const LegendEntry> entries) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  // swatch_left remembers the left end of what has been drawn so far. With no entries it stays at
  // the right margin, leaving the title nearly the whole strip.
  float right = r.right - 8;
  float swatch_left = right;
  // Runs from the last entry to the first, so the legend reads left to right in the order given.
  // Testing before decrementing stops the unsigned index at 0 without wrapping.
  for (std::size_t i = entries.size(); i-- > 0;) {
    const Rect text =
        pw::caps(p, pw::k_right_center, entries[i].text, theme::k_text_dim, {right, r.top + 10});
    swatch_left = text.left - 11;
    p->AddRectFilled(ImVec2(swatch_left, r.top + 8), ImVec2(swatch_left + 7, r.top + 12),
                     col(entries[i].color), 1);
    // The swatch starts 11 points left of its caption, so stepping back 20 leaves 9 points between
    // it and the next caption.
    right = text.left - 20;
  }
  // Each title is measured with a null draw list before it is painted. The first that ends at
  // least 10 points before the legend wins; if neither does, the strip goes untitled.
  for (const char* t : {title, short_title}) {
    const Rect size = pw::caps(nullptr, pw::k_left_center, t, k_caption, {r.left + 8, r.top + 10});
    if (size.right <= swatch_left - 10) {
      pw::caps(p, pw::k_left_center, t, k_caption, {r.left + 8, r.top + 10});
      break;
    }
  }
}

std::string gr_badge_text(float reduction) {
  // The threshold prevents "-0.0" for tiny values and a doubled minus sign for negative ones.
  return reduction < 0.05f ? std::string("0.0") : fmt::format("-{:.1f}", reduction);
}

void paint_gr_badge(Rect r, float reduction, float range) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color gr = theme::rgb(0xe0, 0x6a, 0x4a);
  pw::caps(p, pw::k_center, "GR", k_caption, {r.center().x, r.top + 6});
  const float v = std::max(reduction, 0.0f);
  // The bar leaves 16 points above for the caption and 18 below for the number, so the rectangle
  // has to be taller than 34 points.
  breaker::level_meter(p, {r.center().x - 7, r.top + 16, r.center().x + 7, r.bottom - 18}, gr, v, range);
  pw::paint_text(p, pw::k_center, gr_badge_text(v), v > 0.05f ? gr : theme::k_text_dim,
                 {r.center().x, r.bottom - 7}, 9.5f, theme::Face::mono);
}

MeterColumns split_meter_area(Rect g, bool wide) {
  MeterColumns m;
  const float h = g.height();
  // A wide column follows the height: 250 points give a meter of 75 and a column of 135, within
  // limits of 130 and 156. A narrow one comes to 98 at each height, as the meter plus 26 reaches
  // 76 at most.
  const float column = wide ? std::max(std::clamp(0.3f * h, 64.0f, 96.0f) + 60, 130.0f)
                            : std::max(std::clamp(h - 46, 34.0f, 50.0f) + 26, 98.0f);
  m.meter_size = wide ? std::clamp(0.3f * h, 64.0f, 96.0f) : std::clamp(h - 46, 34.0f, 50.0f);
  m.left = {g.left, g.top, g.left + column, g.bottom};
  m.right = {g.right - column, g.top, g.right, g.bottom};
  m.middle = {m.left.right + 8, g.top, m.right.left - 8, g.bottom};
  // The column backgrounds are painted here too, so call this before drawing anything into the
  // columns.
  ImDrawList* p = ImGui::GetWindowDrawList();
  for (const Rect& c : {m.left, m.right}) {
    p->AddRectFilled(ImVec2(c.left, c.top), ImVec2(c.right, c.bottom), col(theme::k_bar), 4);
    // On whole pixels: a column's width is fractional for most graph heights of a wide panel.
    ::app::widgets::hairline_outline(p, c, col(theme::k_line), 4);
  }
  return m;
}

std::string reduction_text(float v) {
  // 0.05 is where one decimal starts to round up, so the smallest reduction shown is "-0.1 dB".
  return v >= 0.05f ? fmt::format("-{:.1f} dB", v) : std::string("0.0 dB");
}

Rect paint_level_meter(Rect r, const char* caption, bool active, const char* note, Color note_color,
                       float reduction, float range) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  // Here wide is decided by the height of the area, unlike split_meter_area, where the caller
  // passes it in.
  const bool wide = r.height() > 200;
  const Rect band{r.left, r.top, r.right, r.top + (wide ? 54.0f : 46.0f)};
  p->AddRectFilled(ImVec2(band.left, band.top), ImVec2(band.right, band.bottom),
                   col(theme::rgb(0x0d, 0x0e, 0x10)), 4);
  const Rect cap = pw::caps(p, pw::k_left_center, caption, k_caption, {r.left + 8, r.top + 11});
  // An inactive device reads as no reduction, which also dims the number and leaves the bar empty.
  const float v = active ? std::max(reduction, 0.0f) : 0.0f;
  const std::string text = reduction_text(v);
  const float size = wide ? 17.0f : 15.0f;
  const Rect value =
      pw::paint_text(p, pw::Align{0x002}, text, v > 0.05f ? theme::rgb(0xe0, 0x6a, 0x4a) : theme::k_text_dim,
                     {r.right - 8, r.top + 12 - size / 2 + 2}, size, theme::Face::mono);
  if (note != nullptr) {
    // The note is optional text between caption and value: it is measured first and dropped unless
    // 12 points remain before the value.
    const Rect n = pw::caps(nullptr, pw::k_left_center, note, note_color, {cap.right + 16, r.top + 11});
    if (n.right <= value.left - 12)
      pw::caps(p, pw::k_left_center, note, note_color, {cap.right + 16, r.top + 11});
  }
  const Rect bar{r.left + 8, band.bottom - 19, r.right - 8, band.bottom - 9};
  p->AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom),
                   col(theme::rgb(0x12, 0x13, 0x15)), 2);
  // The range test protects the division, and the cap at 1 keeps a reduction beyond the range
  // inside the bar.
  if (v > 0.02f && range > 0)
    p->AddRectFilled(ImVec2(bar.left, bar.top),
                     ImVec2(bar.left + std::min(v / range, 1.0f) * bar.width(), bar.bottom),
                     col(theme::rgb(0xe0, 0x6a, 0x4a)), 2);
  const float step = range > 18 ? 6.0f : 3.0f;
  // Ticks stop short of the range, where the bar's own edge marks the end: a range of 12 gives 3,
  // 6 and 9, a range of 24 gives 6, 12 and 18.
  for (float t = step; t < range - 0.01f; t += step) {
    const float x = hairline_at(bar.left + t / range * bar.width());
    p->AddLine(ImVec2(x, bar.bottom), ImVec2(x, bar.bottom + 3), col(k_caption));
    if (wide)
      pw::paint_text(p, pw::k_center, fmt::format("{:.0f}", t), k_caption, {x, bar.top - 7}, 8,
                     theme::Face::mono);
  }
  ::app::widgets::hairline_outline(p, bar, col(theme::k_line), 2);
  graph_frame(p, band);
  return {r.left, band.bottom + 6, r.right, r.bottom};
}

void dynamics_meters(Rect r, const dsp::tap::FxTap* tap, bool show_key, float floor_db) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  graph_fill(p, r);
  // Clips one point inside the border so that traces cannot run over it; the matching pop comes
  // before graph_frame, which draws on the border itself.
  p->PushClipRect(ImVec2(r.left + 1, r.top + 1), ImVec2(r.right - 1, r.bottom - 1), true);
  graph_header_rule(p, r);
  const Color in = theme::rgb(0x6f, 0x78, 0x86), out = theme::rgb(0x4f, 0xb3, 0xc8),
              key = theme::rgb(0xa9, 0x8b, 0xe6), gr = theme::rgb(0xe0, 0x6a, 0x4a);
  // Without a tap the background, legend and frame still appear, so the panel keeps its shape.
  if (tap != nullptr) {
    // Ring order is fixed by the calls below: 0 input, 1 output, 2 gain reduction, 3 key. The plot
    // begins 21 points down to leave the legend strip free.
    const TracePlot plot{tap, {r.left, r.top + 21, r.right, r.bottom}, 240, floor_db, 6};
    paint_db_grid(plot.rect, floor_db, 6, 12);
    paint_level_trace(plot, 0, in, 0.3f, 0.7f);
    paint_level_trace(plot, 1, out, 0, 0.95f);
    paint_gr_trace(plot, 2, gr);
    if (show_key && tap->ring_count() >= 4) paint_level_trace(plot, 3, key, 0, 0.95f);
  }
  const LegendEntry plain[] = {{"IN", in}, {"OUT", out}, {"GR", gr}};
  const LegendEntry keyed[] = {{"IN", in}, {"OUT", out}, {"KEY", key}, {"GR", gr}};
  paint_legend(r, "LEVEL \u00b7 GAIN REDUCTION", "LEVEL",
               show_key ? std::span<const LegendEntry>(keyed) : std::span<const LegendEntry>(plain));
  p->PopClipRect();
  graph_frame(p, r);
}

void paint_handle(Color color, bool active, ::panels::Vec2 c) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float radius = active ? 6.0f : 5.0f;
  p->AddCircleFilled(ImVec2(c.x, c.y), radius, col(theme::rgb(0x0d, 0x0e, 0x10)));
  // The 0 is the segment count, which leaves ImGui to pick one from the radius.
  p->AddCircle(ImVec2(c.x, c.y), radius, active ? IM_COL32(255, 255, 255, 255) : col(color), 0, 2.0f);
}

}  // namespace app::inspector::panels
