// The level history of the dynamics panels and the gate's panel: input and gated output over
// time on a −84…0 dB scale with the threshold as a line to drag, the open/closed light, the
// gain-reduction badge and five knobs.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app/app.h"
#include "app/inspector/panels/generic_panel.h"
#include "app/inspector/panels/meters.h"
#include "app/inspector/param_model.h"
#include "app/inspector/param_units.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;

// Replaces the colour's own alpha, so a translucent colour comes out opaque by default. Keep
// `alpha` within 0 to 255: the cast to eight bits turns 256 into 0.
ImU32 col(Color c, int alpha = 255) {
  c.a = static_cast<std::uint8_t>(alpha);
  return theme::packed(c);
}
constexpr Color k_box = theme::rgb(0x0d, 0x0e, 0x10);
constexpr Color k_caption = theme::rgb(0x6e, 0x75, 0x7f);
constexpr Color k_in = theme::rgb(0x6f, 0x78, 0x86);
constexpr Color k_out = theme::rgb(0x4f, 0xb3, 0xc8);
constexpr Color k_key = theme::rgb(0xa9, 0x8b, 0xe6);
constexpr Color k_gr = theme::rgb(0xe0, 0x6a, 0x4a);

// The second outline lies one point outside `r`. Callers pop their clip rectangle first, because
// that clip is inset by one and would cut the strokes away.
void frame_strokes(ImDrawList* p, Rect r) {
  p->AddRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(theme::k_line), 4);
  p->AddRect(ImVec2(r.left - 1, r.top - 1), ImVec2(r.right + 1, r.bottom + 1), col(theme::rgb(0x26, 0x29, 0x2e)), 5);
}

// Covers both an absent holder and an empty one, so callers test a single null. The raw pointer
// shares no ownership: it is good only while the holder keeps the tap.
const dsp::tap::FxTap* tap_of(const PanelCtx& ctx) { return ctx.tap && *ctx.tap ? ctx.tap->get() : nullptr; }

}  // namespace

void dynamics_history(const PanelCtx& ctx, Rect r, double threshold, Color accent, bool key) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(k_box), 4);
  p->PushClipRect(ImVec2(r.left + 1, r.top + 1), ImVec2(r.right - 1, r.bottom - 1), true);
  p->AddLine(ImVec2(r.left, r.top + 20.5f), ImVec2(r.right, r.top + 20.5f), col(theme::rgb(0x25, 0x28, 0x2d)));
  // The top 21 points are left for the legend and the plot below spans -60 to 6 dB. The threshold
  // line reads both limits from `plot`, so a change here moves it along with the traces.
  const TracePlot plot{tap_of(ctx), {r.left, r.top + 21, r.right, r.bottom}, 240, -60, 6};
  if (plot.tap != nullptr) {
    paint_db_grid(plot.rect, plot.floor_db, plot.top_db, 12);
    paint_level_trace(plot, 0, k_in, 0.3f, 0.7f);
    paint_level_trace(plot, 1, k_out, 0, 0.95f);
    paint_gr_trace(plot, 2, k_gr);
    // The key level is the fourth ring here, so a tap with fewer rings is not asked for it even
    // when `key` is set.
    if (key && plot.tap->ring_count() >= 4) paint_level_trace(plot, 3, k_key, 0, 0.95f);
  }
  // A threshold of -27 dB gives 33 / 66 = 0.5, the middle of the plot; values beyond the scale
  // rest on its edge.
  const float t = std::clamp((static_cast<float>(threshold) - plot.floor_db) / (plot.top_db - plot.floor_db), 0.0f, 1.0f);
  const float ty = std::round(plot.rect.bottom - t * plot.rect.height()) + 0.5f;
  p->AddLine(ImVec2(plot.rect.left, ty), ImVec2(plot.rect.right, ty), col(accent, 150));
  static constexpr LegendEntry k_plain[] = {{"IN", k_in}, {"OUT", k_out}, {"GR", k_gr}};
  static constexpr LegendEntry k_keyed[] = {{"IN", k_in}, {"OUT", k_out}, {"KEY", k_key}, {"GR", k_gr}};
  paint_legend(r, "LEVEL \u00b7 GAIN REDUCTION", "LEVEL", key ? std::span<const LegendEntry>(k_keyed)
                                                               : std::span<const LegendEntry>(k_plain));
  p->PopClipRect();
  frame_strokes(p, r);
}

void gate_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& st) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = ctx.device.bypass ? k_caption : theme::k_ok;
  const PanelFrame f = panel_frame(rect, 1);
  const float x0 = f.graph.left, y0 = f.graph.top, x1 = f.graph.right, y1 = f.graph.bottom;
  // Leaves 42 points on the right for the reduction badge, 34 wide with a gap of 8, and 30 below.
  const Rect G{x0, y0, x1 - 42, y1 - 30};
  const double T = param_value(ctx.app, ctx.device, "threshold_db");
  const double range_db = param_value(ctx.app, ctx.device, "range_db");
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const bool keyed = ctx.device.sidechain.has_value();
  // Without a tap the reduction is taken as 0, so the gate reads OPEN; a negative bin is lifted to
  // 0 as well.
  const float reduction = tap ? std::max(tap->bin(0), 0.0f) : 0.0f;
  st.held_level = reduction;

  p->AddRectFilled(ImVec2(G.left, G.top), ImVec2(G.right, G.bottom), col(k_box), 4);
  p->PushClipRect(ImVec2(G.left + 1, G.top + 1), ImVec2(G.right - 1, G.bottom - 1), true);
  p->AddLine(ImVec2(G.left, G.top + 20.5f), ImVec2(G.right, G.top + 20.5f), col(theme::rgb(0x25, 0x28, 0x2d)));
  const TracePlot plot{tap, {G.left, G.top + 21, G.right, G.bottom}, 240, -84, 0};
  // A threshold of -42 dB lies at 42 / 84, halfway up. The literal 84 here, in the grid and in
  // `per_db` repeats the scale of `plot` and must change with it.
  const float ty = plot.rect.bottom - std::clamp((static_cast<float>(T) + 84) / 84, 0.0f, 1.0f) * plot.rect.height();
  p->AddRectFilled(ImVec2(plot.rect.left, ty), ImVec2(plot.rect.right, plot.rect.bottom), col(accent, 12));
  if (tap != nullptr) {
    paint_db_grid(plot.rect, -84, 0, 12);
    paint_level_trace(plot, 0, k_in, 0.28f, 0.7f);
    paint_level_trace(plot, 1, accent, 0.3f, 1.0f);
    // The key is the third ring in the gate's tap, not the fourth as in `dynamics_history`.
    if (keyed && tap->ring_count() >= 3) paint_level_trace(plot, 2, k_key, 0, 0.95f);
  }
  p->PopClipRect();
  // The threshold: a strip to drag up and down, 84 dB over the plot's height.
  const Control handle = sense_control("grab", ctx.device.id, "thr", {G.left, ty - 6, G.right, ty + 6});
  const float per_db = plot.rect.height() / 84;
  // Works from the value and position at the press, so no error builds up from frame to frame. On
  // a plot 168 points high `per_db` is 2: dragging down 10 points takes -20 to -25 dB, or to
  // -21.25 with Shift.
  knob_response(ctx, handle, "threshold_db", [per_db](double s, Vec2 press, Vec2 now, bool shift) {
    return s - (shift ? 0.25 : 1.0) * (now.y - press.y) / per_db;
  });
  const bool hot = handle.hovered || handle.held;
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  p->AddLine(ImVec2(G.left, ty), ImVec2(G.right, ty), hot ? IM_COL32(255, 255, 255, 255) : col(theme::k_accent),
             hot ? 2.0f : 1.5f);
  pw::caps(p, pw::k_left_center, "THRESHOLD " + units::show(units::k_db, T), theme::k_accent, {G.left + 8, ty - 8});
  // The light.
  const Rect light{G.right - 56, G.top + 3, G.right - 6, G.top + 18};
  const bool open = reduction < 1.0f;
  const bool lit = open && ctx.app.transport.playing;
  p->AddRectFilled(ImVec2(light.left, light.top), ImVec2(light.right, light.bottom),
                   col(lit ? theme::mix(accent, k_box, 0.45f) : theme::k_chip), 3);
  pw::caps(p, pw::k_center, open ? "OPEN" : "CLOSED", lit ? theme::rgb(255, 255, 255) : theme::k_text_dim,
           light.center());
  pw::caps(p, pw::k_left_center, keyed ? "INPUT \u00b7 GATED OUTPUT \u00b7 KEY" : "INPUT \u00b7 GATED OUTPUT",
           k_caption, {G.left + 8, G.top + 10});
  frame_strokes(p, G);
  // `range_db` counts downwards, so -40 gives the badge a full scale of 40; the floor of 6 keeps a
  // zero or small range from shrinking that scale to nothing.
  paint_gr_badge({x1 - 34, y0, x1, y1 - 30}, reduction, static_cast<float>(std::max(-range_db, 6.0)));
  static constexpr std::pair<const char*, const char*> k_knobs[] = {{"threshold_db", "THRESHOLD"},
                                                                     {"range_db", "RANGE"},
                                                                     {"attack_ms", "ATTACK"},
                                                                     {"hold_ms", "HOLD"},
                                                                     {"release_ms", "RELEASE"}};
  knob_row(ctx, {f.knobs.left, f.knobs.top + 8, f.knobs.right, f.knobs.top + 8 + f.row_height}, k_knobs, accent,
           f.knob_size);
}

}  // namespace app::inspector::panels
