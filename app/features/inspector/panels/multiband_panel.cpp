// The three-band compressor's panel: a frequency plane split by two crossovers to drag, the
// input and output spectra, and per band its gain reduction, a threshold line to drag and
// its level; below, the knobs of each band and the shared attack and release.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/meters.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/spectrum_view.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

// `name` is the prefix of the band's parameter names, so "low" leads to "low_threshold_db",
// "low_ratio" and "low_gain_db"; the other two fields only serve the drawing.
struct Band {
  const char* name;
  const char* caption;
  Color color;
};
// The order is low to high because the index is shared: band b lies between edges[b] and edges[b +
// 1], its reduction is tap bin b and its level is bin 3 + b. Reordering the entries would put one
// band's readings under another's caption.
constexpr Band k_bands[] = {{"low", "LOW", theme::rgb(0xd4, 0x6a, 0x6a)},
                            {"mid", "MID", theme::rgb(0xe3, 0xa5, 0x45)},
                            {"high", "HIGH", theme::rgb(0x4f, 0xb3, 0xc8)}};

// One band's knobs under its coloured strip.
void band_knobs(const PanelCtx& ctx, Rect col_rect, const Band& band, float knob_size, float row_height) {
  // The strip is painted just above col_rect, from 3 to 1 points over its top, and the knobs begin
  // 4 points below that top, so the drawing reaches past the given rectangle at both ends.
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(col_rect.left + 6, col_rect.top - 3), ImVec2(col_rect.right - 6, col_rect.top - 1),
                   col(band.color, 204), 1);
  // These strings have to live until knob_row returns, since the array below holds only their
  // c_str() pointers.
  const std::string t = fmt::format("{}_threshold_db", band.name), r = fmt::format("{}_ratio", band.name),
                    g = fmt::format("{}_gain_db", band.name);
  const std::pair<const char*, const char*> knobs[] = {
      {t.c_str(), "THRESH"}, {r.c_str(), "RATIO"}, {g.c_str(), "GAIN"}};
  knob_row(ctx, {col_rect.left, col_rect.top + 4, col_rect.right, col_rect.top + 4 + row_height}, knobs,
           band.color, knob_size);
}

// A band's threshold, dragged as the compressor's threshold.
DragMapping knob_menu_10(float per_db) { return knob_menu_4(per_db); }
// A crossover, dragged sideways along G's logarithmic axis from 16 Hz to 24 kHz.
DragMapping knob_menu_11(Rect G) {
  // The start value is turned into its x on the axis, the pointer's travel since the press is
  // added, and the sum is turned back into a frequency. Working from the travel keeps a line that
  // was grabbed off its centre from jumping to the pointer. Equal travel gives an equal ratio:
  // with W = 1000, 95 points to the right take 100 Hz to about 200 Hz. G and W are captured by
  // value because the mapping outlives this call.
  const float W = G.width();
  return [G, W](double s, Vec2 press, Vec2 now, bool) {
    const double xs = G.left + W * std::log(std::max(s, 1.0) / 16) / std::log(1500.0);
    return 16 * std::pow(1500.0, (xs + (now.x - press.x) - G.left) / W);
  };
}

}  // namespace

// Places the crossovers on the 16 Hz to 24 kHz axis (24000 / 16 = 1500) and gives the height of
// one dB. The panel's tints, lines and handles all start from this result, so they agree with each
// other.
MultibandGeometry multiband_geometry(Rect G, double low_freq, double high_freq) noexcept {
  MultibandGeometry m;
  const auto x_of = [&](double f) {
    return G.left + G.width() * static_cast<float>(std::log(f / 16) / std::log(1500.0));
  };
  // The floor of 1 Hz keeps the logarithm finite for a value of zero or less.
  m.low_x = x_of(std::max(low_freq, 1.0));
  // The high line is drawn at no less than 1.5 times the low one, so the mid band keeps some
  // width: with 1000 and 1200 Hz it stands at 1500 Hz. Only the drawing is held apart; the
  // parameters stay as they are.
  m.high_x = x_of(std::max({high_freq, 1.5 * low_freq, 1.0}));
  // 46 points are left out of the 60 dB scale, 30 at the top for the captions and 16 at the bottom
  // for the axis numbers. multiband_level_y uses the same two numbers, so change them together.
  m.per_db = (G.height() - 46) / 60;
  return m;
}

// Maps -60 dB to 16 points above the bottom and 0 dB to 30 points below the top, and pins levels
// outside that range to the ends. In a graph 166 points high the scale spans 120 points, so -20 dB
// lies 80 points above its foot.
float multiband_level_y(Rect G, double level_db) noexcept {
  return (G.bottom - 16) - static_cast<float>(std::clamp((level_db + 60) / 60, 0.0, 1.0)) * (G.height() - 46);
}

void multiband_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& st) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool bypassed = ctx.device.bypass;
  const bool wide = rect.width() >= 780;
  const PanelLayout f = panel_frame(rect, wide ? 1 : 2);
  const Rect G = f.graph;
  const float W = G.width(), H = G.height();
  // Both crossovers are read once here, so the lines, the tints and the labels of this frame show
  // the same values.
  const double low_freq = param_value(ctx, "low_freq");
  const double high_freq = param_value(ctx, "high_freq");
  const MultibandGeometry geo = multiband_geometry(G, low_freq, high_freq);
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const bool playing = is_live(ctx);

  graph_fill(p, G);
  p->PushClipRect(ImVec2(G.left + 1, G.top + 1), ImVec2(G.right - 1, G.bottom - 1), true);
  // These limits must match the 16 and 1500 built into multiband_geometry and the crossover drag,
  // or the grid and spectra would no longer line up with the crossovers.
  const FreqAxis axis{G.left, G.right, 16, 24000};
  freq_axis(p, G, axis);
  // Neighbouring entries bound one band; the geometry keeps the two crossovers in rising order.
  const float edges[] = {G.left, geo.low_x, geo.high_x, G.right};
  for (int b = 0; b < 3; ++b)
    p->AddRectFilled(ImVec2(edges[b], G.top), ImVec2(edges[b + 1], G.bottom),
                     col(k_bands[b].color, bypassed ? 5 : 15));
  // The spectra: input then output, from the tap's audio rings.
  if (tap != nullptr && tap->ring_count() >= 8) {
    // One curve point for every two points of width, within 64 to 640: a graph 800 wide gets 400.
    const std::size_t n = static_cast<std::size_t>(std::clamp(W * 0.5f, 64.0f, 640.0f));
    // The frame time is capped, so that a long stall does not reach the spectrum as one huge step.
    const double dt = std::min(static_cast<double>(ImGui::GetIO().DeltaTime), 0.1);
    struct Look {
      ImU32 fill_top, fill_bottom, line;
    };
    using ::app::widgets::unmultiplied;
    const Look looks[] = {
        {unmultiplied(15, 16, 18, 35), unmultiplied(1, 1, 1, 2), unmultiplied(55, 60, 67, 127)},
        {unmultiplied(23, 23, 22, 25), unmultiplied(2, 2, 2, 2), unmultiplied(197, 195, 190, 216)}};
    for (int v = 0; v < 2; ++v) {
      SpectrumView& view = st.spectrum(static_cast<std::size_t>(v));
      // Ring 6 is the input and ring 7 the output, hence the test for at least 8 rings. The view
      // is filled before the audible test and the point list, which both read it.
      spectrum_curve(view, tap->ring(6 + static_cast<std::size_t>(v)), n, tap->sample_rate(), dt, 4.5, axis);
      if (!spectrum_audible(view)) continue;
      const std::vector<Vec2> pts = spectrum_points(view.curve, G, -84, -6);
      fill_under(p, pts, G.bottom, looks[v].fill_top, looks[v].fill_bottom);
      polyline(p, pts, looks[v].line, 1.2f);
    }
  }
  // The bands: reduction, caption, threshold to drag, level.
  for (int b = 0; b < 3; ++b) {
    const Band& band = k_bands[b];
    const Color c = bypassed ? k_caption : band.color;
    const float l = edges[b], r = edges[b + 1];
    const float gr = tap ? std::max(tap->bin(static_cast<std::size_t>(b)), 0.0f) : 0.0f;
    // 24 dB of reduction or more fills half the graph's height, and 6 dB an eighth of it. The bar
    // hangs from 20 points below the top, clear of the caption row.
    const float bar = std::clamp(gr / 24, 0.0f, 1.0f) * 0.5f * H;
    if (bar > 0.5f)
      p->AddRectFilled(ImVec2(l + 3, G.top + 20), ImVec2(r - 3, G.top + 20 + bar), col(k_warn, 140), 2);
    pw::caps(p, pw::k_left_center, band.caption, c, {l + 8, G.top + 10});
    pw::paint_text(p, pw::k_right_center, reduction_text(gr), gr > 0.05f ? k_warn : k_caption,
                   {r - 8, G.top + 10}, 9.5f, theme::Face::mono);
    const std::string name = fmt::format("{}_threshold_db", band.name);
    const double T = param_value(ctx, name);
    const float ty = multiband_level_y(G, T);
    // The grab area stops 8 points short of the band's edges, while each crossover's reaches only
    // 6 points to either side, so the two do not overlap.
    const Control handle = sense_control("grab", ctx.device.id, name, {l + 8, ty - 6, r - 8, ty + 6});
    // The drag uses the scale that placed the line at `ty`.
    const float per_db = geo.per_db;
    knob_response(ctx, handle, name, knob_menu_10(per_db));
    const bool hot = handle.hovered || handle.held;
    if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    p->AddLine(ImVec2(l + 4, ty), ImVec2(r - 4, ty), hot ? IM_COL32(255, 255, 255, 255) : col(c),
               hot ? 2.0f : 1.5f);
    pw::paint_text(p, pw::k_center, kit::show(units::k_db, T), c, {(l + r) / 2, ty - 8}, 9,
                   theme::Face::mono);
    // Without a tap the level is -120, which the test for -60 below rejects, so no meter is drawn.
    const float level = tap ? tap->bin(3 + static_cast<std::size_t>(b)) : -120.0f;
    if (playing && level > -60)
      p->AddRectFilled(ImVec2(r - 9, multiband_level_y(G, level)), ImVec2(r - 5, G.bottom - 16),
                       col(c, level > T ? 242 : 102), 1);
  }
  // The crossovers: drag sideways on the logarithmic axis.
  for (int k = 0; k < 2; ++k) {
    const char* name = k == 0 ? "low_freq" : "high_freq";
    const float x = k == 0 ? geo.low_x : geo.high_x;
    const Control handle = sense_control("grab", ctx.device.id, name, {x - 6, G.top, x + 6, G.bottom});
    knob_response(ctx, handle, name, knob_menu_11(G));
    const bool hot = handle.hovered || handle.held;
    if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    const float lx = hot ? x : hairline_at(x);  // the 1-point line on one pixel column
    p->AddLine(ImVec2(lx, G.top), ImVec2(lx, G.bottom), hot ? IM_COL32(255, 255, 255, 255) : col(k_value),
               hot ? 2.0f : 1.0f);
    // The label sits above the row of axis numbers, and its half-point edges suit the outline
    // drawn around it.
    const Rect box{x - 27, G.bottom - 33.5f, x + 27, G.bottom - 18.5f};
    p->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), col(k_meter_track), 3);
    ::app::widgets::hairline_outline(p, box, col(theme::k_line), 3);  // its edges lie on half points
    pw::paint_text(p, pw::k_center, kit::fmt_hz(k == 0 ? low_freq : high_freq), theme::rgb(0xd9, 0xdc, 0xe1),
                   box.center(), 8.5f, theme::Face::mono);
  }
  // The clip ends before the frame is drawn, because the frame's outer line lies outside the graph
  // and would be cut off.
  p->PopClipRect();
  graph_frame(p, G);

  // The knobs.
  const Rect K = f.knobs;
  const float kw = K.width(), top = K.top + 8, rh = f.row_height;
  // Builds a cell from two fractions of the knob area's width and a row number: with kw = 800,
  // span(0.27f, 0.54f, 0) runs from 216 to 432 points right of K.left.
  auto span = [&](float a, float b, float row) {
    return Rect{K.left + a * kw, top + row * rh, K.left + b * kw, top + (row + 1) * rh};
  };
  static constexpr std::pair<const char*, const char*> k_times[] = {{"attack_ms", "ATTACK"},
                                                                    {"release_ms", "RELEASE"}};
  if (wide) {
    for (int b = 0; b < 3; ++b)
      band_knobs(ctx, span(0.27f * static_cast<float>(b), 0.27f * static_cast<float>(b + 1), 0), k_bands[b],
                 f.knob_size, rh);
    // The three bands take 0.81 of the width, and the shared times get the rest after a small gap.
    Rect t = span(0.82f, 1.0f, 0);
    knob_row(ctx, {t.left, t.top + 3, t.right, t.bottom + 3}, k_times, k_value, f.knob_size);
  } else {
    band_knobs(ctx, span(0, 0.5f, 0), k_bands[0], f.knob_size, rh);
    band_knobs(ctx, span(0.5f, 1, 0), k_bands[1], f.knob_size, rh);
    band_knobs(ctx, span(0, 0.5f, 1), k_bands[2], f.knob_size, rh);
    // In the narrow layout the times fill the fourth cell of a two by two grid, beside the high
    // band.
    Rect t = span(0.55f, 0.95f, 1);
    knob_row(ctx, {t.left, t.top + 3, t.right, t.bottom + 3}, k_times, k_value, f.knob_size);
  }
}

}  // namespace app::inspector::panels
