// The level history of the dynamics panels and the gate's panel: input and gated output over
// time on a −84…0 dB scale with the threshold as a line to drag, the open/closed light, the
// gain-reduction badge and five knobs.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/inspector.h"
#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/meters.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/features/inspector/sidechain/sidechain_key.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::inspector::classic {
namespace {

// The clipper's ceiling: up and down on linear amplitude, k of amplitude over the plot's
// height, a quarter as fast with Shift, never below 0.063 (about -24 dB).
panels::DragMapping knob_menu_2(float height, double k) {
  // Height and k are captured by value, so the mapping can outlive this call. s is the value in dB
  // at the press, and screen y grows downward, so moving up raises the amplitude. With height 200
  // and k 2, 50 px down from 0 dB gives 1 - 0.5 = 0.5, about -6 dB; with Shift it gives 0.875,
  // about -1.2 dB.
  return [height, k](double s, ::panels::Vec2 press, ::panels::Vec2 now, bool shift) {
    const double g = std::pow(10.0, s / 20) - (now.y - press.y) / height * k * (shift ? 0.25 : 1.0);
    // The floor also keeps a long downward drag from handing log10 a zero or negative amplitude.
    return 20 * std::log10(std::max(g, 0.063));
  };
}

}  // namespace
}  // namespace app::inspector::classic

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

// The gate's threshold and the limiter's ceiling, dragged as the compressor's threshold.
DragMapping knob_menu_5(float per_db) { return knob_menu_4(per_db); }
// Both take the pixels per dB of their own plot: its height over 84 dB for the gate and over 42 dB
// for the limiter.
DragMapping knob_menu_9(float per_db) { return knob_menu_4(per_db); }

}  // namespace

// Less than 1 dB of reduction counts as open. The negated test sends a NaN reading to CLOSED. A
// stopped transport keeps the word OPEN but takes the grey colours, so 0.4 dB while stopped reads
// OPEN without the accent.
GateLight gate_light(float reduction, bool playing, Color accent) noexcept {
  if (!(reduction < 1.0f)) return {"CLOSED", theme::k_chip, theme::k_text_dim};
  if (playing) return {"OPEN", theme::mix(k_box, accent, 0.45f), theme::rgb(255, 255, 255)};
  return {"OPEN", theme::k_chip, theme::k_text_dim};
}

// Parameters and tap readings are taken first, then the plot is painted back to front inside a
// clip rectangle: grid, traces, threshold, light. The frame, badge, side-chain key and knobs
// follow once the clip is popped.
void gate_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& st) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = ctx.device.bypass ? k_caption : theme::k_ok;
  const PanelLayout f = panel_frame(rect, 1);
  const float x0 = f.graph.left, y0 = f.graph.top, x1 = f.graph.right, y1 = f.graph.bottom;
  // The 42 px kept at the right hold the 34 px badge and a gap of 8; the 30 px below hold the 22
  // px side-chain key and a gap of 8.
  const Rect G{x0, y0, x1 - 42, y1 - 30};
  const double T = param_value(ctx, "threshold_db");
  const double range_db = param_value(ctx, "range_db");
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const bool keyed = ctx.device.sidechain.has_value();
  // Without a tap the reduction is 0, which gate_light shows as OPEN. Negative readings are raised
  // to 0 as well.
  const float reduction = tap ? std::max(tap->bin(0), 0.0f) : 0.0f;
  st.held_level = reduction;

  graph_fill(p, G);
  p->PushClipRect(ImVec2(G.left + 1, G.top + 1), ImVec2(G.right - 1, G.bottom - 1), true);
  graph_header_rule(p, G);
  // The plot starts 21 px down, which keeps the traces clear of the caption and the light in the
  // header strip.
  const TracePlot plot{tap, {G.left, G.top + 21, G.right, G.bottom}, 240, -84, 0};
  // A threshold of -42 dB gives (-42 + 84) / 84 = 0.5, the middle of the plot. The clamp holds the
  // line, and the drag strip around it, on the plot for a value outside the scale.
  const float ty =
      plot.rect.bottom - std::clamp((static_cast<float>(T) + 84) / 84, 0.0f, 1.0f) * plot.rect.height();
  p->AddRectFilled(ImVec2(plot.rect.left, ty), ImVec2(plot.rect.right, plot.rect.bottom), col(accent, 12));
  if (tap != nullptr) {
    paint_db_grid(plot.rect, -84, 0, 12);
    paint_level_trace(plot, 0, k_in, 0.28f, 0.7f);
    paint_level_trace(plot, 1, accent, 0.3f, 1.0f);
    // Ring 2 carries the key, so it needs both a side chain on the device and a tap with at least
    // three rings; the count has to be tested before that ring is used.
    if (keyed && tap->ring_count() >= 3) paint_level_trace(plot, 2, k_key, 0, 0.95f);
  }
  // The threshold: a strip to drag up and down, 84 dB over the plot's height.
  const Control handle = sense_control("grab", ctx.device.id, "thr", {G.left, ty - 6, G.right, ty + 6});
  // On a plot 210 px high this is 2.5 px per dB, the same scale ty is placed on, so the drag and
  // the line agree.
  const float per_db = plot.rect.height() / 84;
  // T and ty were read before the drag is handled, so the line and its label below still show the
  // value from the start of this call.
  knob_response(ctx, handle, "threshold_db", knob_menu_5(per_db));
  const bool hot = handle.hovered || handle.held;
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  p->AddLine(ImVec2(G.left, ty), ImVec2(G.right, ty),
             hot ? IM_COL32(255, 255, 255, 255) : col(theme::k_accent), hot ? 2.0f : 1.5f);
  pw::caps(p, pw::k_left_center, "THRESHOLD " + kit::show(units::k_db, T), theme::k_accent,
           {G.left + 8, ty - 8});
  // The light.
  const Rect light{G.right - 56, G.top + 3, G.right - 6, G.top + 18};
  const GateLight shown = gate_light(reduction, ctx.snapshot.transport.playing, accent);
  p->AddRectFilled(ImVec2(light.left, light.top), ImVec2(light.right, light.bottom), col(shown.fill), 3);
  pw::caps(p, pw::k_center, shown.label, shown.text, light.center());
  pw::caps(p, pw::k_left_center, keyed ? "INPUT \u00b7 GATED OUTPUT \u00b7 KEY" : "INPUT \u00b7 GATED OUTPUT",
           k_caption, {G.left + 8, G.top + 10});
  // Popped before the frame is drawn: the clip is 1 px inside G and would cut the border off.
  p->PopClipRect();
  graph_frame(p, G);
  // The range is a negative number of dB, so it is turned round to give the full scale of the
  // badge: -40 gives 40. A range of -3 still gets a scale of 6.
  paint_gr_badge({x1 - 34, y0, x1, y1 - 30}, reduction, static_cast<float>(std::max(-range_db, 6.0)));
  // The side-chain key along the bottom (the detector controls are the compressor's).
  sidechain::sidechain_key(ctx, {x0, y1 - 22, x1, y1}, false);
  static constexpr std::pair<const char*, const char*> k_knobs[] = {{"threshold_db", "THRESHOLD"},
                                                                    {"range_db", "RANGE"},
                                                                    {"attack_ms", "ATTACK"},
                                                                    {"hold_ms", "HOLD"},
                                                                    {"release_ms", "RELEASE"}};
  knob_row(ctx, first_knob_row(f), k_knobs, accent, f.knob_size);
}

// The middle holds the meter, and under it the transfer curve on the left and the level meters on
// the right; input and ceiling knobs stand at the sides. The curve, the ceiling handle and the
// moving dot share px and py, so a change of their scale has to reach the drag mapping too.
void clipper_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& st) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = ctx.device.bypass ? k_caption : theme::rgb(0x9a, 0x7b, 0xd8);
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const bool live = is_live(ctx);
  const PanelLayout f = panel_frame(rect, 1);
  const MeterColumns m = split_meter_area(f.graph, f.wide);
  // Peak hold: up at once, down by 12 % of the gap each frame.
  const float peak = live && tap ? tap->bin(1) : 0.0f;
  // A clipper that is not live feeds in 0, so the dot falls back instead of freezing: from 1.0 the
  // next frames give 0.88 and then about 0.77. The fall is counted in frames, not in time.
  st.held_level = peak > st.held_level ? peak : st.held_level + (peak - st.held_level) * 0.12f;
  const double input_db = param_value(ctx, "input_db");
  const double ceiling_db = param_value(ctx, "ceiling_db");
  const double shape = param_value(ctx, "shape");
  const bool delta = param_value(ctx, "delta") > 0.5;
  const Rect R =
      paint_level_meter(m.middle, "CLIPPED OFF", live, delta ? "LISTENING TO WHAT IS CLIPPED" : nullptr,
                        accent, tap ? tap->bin(0) : 0.0f, 12);
  // Square when there is room, but at most 45 % of the width, which leaves the larger part to the
  // meters.
  const float gw = std::min(R.height(), 0.45f * R.width());
  const Rect G{R.left, R.top, R.left + gw, R.bottom};
  const Rect M{G.right + 8, R.top, R.right, R.bottom};
  graph_fill(p, G);
  p->PushClipRect(ImVec2(G.left + 1, G.top + 1), ImVec2(G.right - 1, G.bottom - 1), true);
  const Rect P{G.left + 8, G.top + 24, G.right - 8, G.bottom - 8};
  // Both axes run over linear amplitude from 0 to 2, so 1.0 (0 dB) falls in the middle and the
  // edge is about +6 dB. py counts up from the bottom because screen y grows downward.
  auto px = [&](double x) { return P.left + static_cast<float>(x / 2) * P.width(); };
  auto py = [&](double y) { return P.bottom - static_cast<float>(y / 2) * P.height(); };
  for (double v : {0.5, 1.0, 1.5}) {
    const Color c = v == 1.0 ? theme::rgb(0x25, 0x28, 0x2d) : theme::rgb(0x1a, 0x1c, 0x20);
    const float x = hairline_at(px(v)), y = hairline_at(py(v));
    p->AddLine(ImVec2(x, P.top), ImVec2(x, P.bottom), col(c));
    p->AddLine(ImVec2(P.left, y), ImVec2(P.right, y), col(c));
  }
  // The diagonal is output equal to input; the distance from it down to the curve is what the
  // clipper takes away.
  p->AddLine(ImVec2(px(0), py(0)), ImVec2(px(2), py(2)), col(theme::rgb(0x3a, 0x3e, 0x45)));
  // dB to amplitude, the unit of the plot's axes: -6 dB becomes about 0.5 and sits a quarter of
  // the way up.
  const double c = std::pow(10.0, ceiling_db / 20);
  const double key[] = {c, shape, P.left, P.top, P.right, P.bottom};
  const std::vector<Vec2> curve = classic::clip_curve(key, 2, c, shape, P, 2);
  fill_under(p, curve, P.bottom, col(accent, 40), col(accent, 5));
  polyline(p, curve, col(accent), 2);
  // The ceiling: dragged in linear amplitude over the plot's two units of height.
  const float yc = py(c);
  // The strip reaches 6 px to both sides of the ceiling but is cut at the plot's box, so it does
  // not take the mouse from controls above or below.
  const Control handle =
      sense_control("grab", ctx.device.id, "clip_ceil",
                    {P.left, std::max(yc - 6, G.top), P.right, std::min(yc + 6, G.bottom)});
  // The 2 has to match the two units py spreads over the height. Over 200 px, one pixel changes
  // the amplitude by 0.01, and py turns 0.01 back into one pixel, so the line stays under the
  // pointer.
  knob_response(ctx, handle, "ceiling_db", classic::knob_menu_2(P.height(), 2));
  const bool hot = handle.hovered || handle.held;
  if (hot) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    // Dashes of 4 px with gaps of 3 mark the line while it is hovered or held; the last dash is
    // cut at the plot's edge.
    for (float x = P.left; x < P.right; x += 7)
      p->AddLine(ImVec2(x, yc), ImVec2(std::min(x + 4, P.right), yc), col(accent), 1.5f);
  } else {
    p->AddLine(ImVec2(P.left, hairline_at(yc)), ImVec2(P.right, hairline_at(yc)), col(accent, 191));
  }
  // On a plate of the plot's own colour, so a knee that rises under the label does not cross it.
  const std::string ceiling_text = "ceiling " + kit::show(units::k_db, ceiling_db);
  const float label_w = pw::text_width(ceiling_text, 9);
  p->AddRectFilled(ImVec2(P.right - 6 - label_w, yc + 3), ImVec2(P.right - 2, yc + 15), col(k_box, 216), 2);
  pw::paint_text(p, pw::Align{0x102}, ceiling_text, accent, {P.right - 4, yc + 9}, 9);
  // Below 0.003, about -50 dB, no dot is drawn, so the slow fall of the held peak ends in an empty
  // plot and not in a dot resting in the corner.
  if (live && st.held_level > 0.003f) {
    // Peaks above 2 are held at the right edge, the end of the input axis.
    const double x = std::min(static_cast<double>(st.held_level), 2.0);
    const double y = std::fabs(clip_transfer(x, c, shape));
    // Runs from the diagonal to the curve at the held peak. If an input of 1.5 comes out at 0.9,
    // the line covers 0.6, which is 60 px on a plot 200 px high.
    p->AddLine(ImVec2(px(x), py(x)), ImVec2(px(x), py(y)), col(theme::rgb(0xe0, 0x6a, 0x4a)), 2);
    p->AddCircleFilled(ImVec2(px(x), py(y)), 4, IM_COL32(255, 255, 255, 255));
  }
  const Rect cap = pw::caps(p, pw::k_left_center, "CURVE", k_caption, {P.left, G.top + 10});
  const std::string drive = "drive " + kit::show(units::k_db, input_db);
  // The drive text is left out when it would come nearer than 14 px to the caption on its left.
  if (cap.right + 14 + pw::text_width(drive, 9) <= P.right)
    pw::paint_text(p, pw::k_right_center, drive, k_caption, {P.right, G.top + 10}, 9);
  p->PopClipRect();
  graph_frame(p, G);
  // On a narrow panel the space beside the curve can shrink to almost nothing; at 20 px or less
  // the meters are skipped.
  if (M.width() > 20) dynamics_meters(M, tap, false, -36);
  // Side columns and the knob strip.
  const float side = m.meter_size;
  param_knob(ctx, "input_db", "INPUT", accent, nullptr, m.left.center().x, m.left.center().y - 14, side);
  pw::caps(p, pw::k_center, "DRIVE IN", k_caption, {m.left.center().x, m.left.top + 12});
  param_knob(ctx, "ceiling_db", "CEILING", accent, nullptr, m.right.center().x, m.right.center().y - 14,
             side);
  pw::caps(p, pw::k_center, "NEVER ABOVE", k_caption, {m.right.center().x, m.right.top + 12});
  const float L = f.knobs.left, W = f.knobs.width(), ky = f.knobs.top + 8 + f.knob_size / 2 + 2;
  // Shape and output trim are centred at one and three quarters of the left 62 % of the strip; the
  // toggle starts at 64 %, so widening one group means moving the other.
  param_knob(ctx, "shape", "SHAPE", accent, &fmt_hard_soft, L + 0.25f * 0.62f * W, ky, f.knob_size);
  param_knob(ctx, "output_db", "OUTPUT TRIM", accent, nullptr, L + 0.75f * 0.62f * W, ky, f.knob_size);
  const float sw = f.wide ? 120.0f : 86.0f;
  const Rect sw_r{L + 0.64f * W, f.knobs.top + 8 + f.knob_size / 2 - 9, L + 0.64f * W + sw,
                  f.knobs.top + 8 + f.knob_size / 2 + 13};
  param_toggle(ctx, sw_r, "delta", "Delta", accent);
  pw::caps(p, pw::k_center, "HEAR CLIPPING", theme::k_text_dim, {sw_r.center().x, sw_r.bottom + 12});
  // The oversampling text needs 70 px after a gap of 14, and is dropped when the strip ends before
  // that.
  if (sw_r.right + 14 + 70 < f.knobs.right) {
    const float cy = f.knobs.center().y;
    pw::caps(p, pw::k_left_center, "4X OVERSAMPLED", k_caption, {sw_r.right + 14, cy - 8});
    pw::paint_text(p, pw::k_left_center, oversampling_text(ctx.snapshot.project.sample_rate),
                   theme::k_text_dim, {sw_r.right + 14, cy + 8}, 10);
  }
}

// Turns a fixed 48 samples into milliseconds: 1.0 ms at 48000 Hz, 1.1 ms at 44100 Hz, 0.5 ms at
// 96000 Hz. The floor of 1 avoids a division by zero when the project has no sample rate.
std::string oversampling_text(double sample_rate) {
  return fmt::format("{:.1f} ms \u00b7 48 smp", 48.0 / std::max(sample_rate, 1.0) * 1000.0);
}

// Gives the index of the picker's segment, with 4 for ALL whatever the ratio is. Distance is
// measured on a log scale, so 10 goes to 12 (a factor of 1.2) and not to 8 (a factor of 1.25),
// though both are 2 away.
std::uint32_t fet_ratio_step(double ratio, bool all) noexcept {
  if (all) return 4;
  static constexpr double k_steps[] = {4, 8, 12, 20};
  // A ratio of zero or less would make the logarithms infinite or NaN; raised to a tiny positive
  // number, it ends up on the first step.
  const double r = std::max(ratio, 1e-6);
  std::uint32_t best = 0;
  for (std::uint32_t i = 1; i < 4; ++i)
    if (std::fabs(std::log(r / k_steps[i])) < std::fabs(std::log(r / k_steps[best]))) best = i;
  return best;
}

// A limit belongs to the word above it: 0.15 is already warm, 0.45 gritty and 0.75 crushed. An
// inactive device gets the hint instead of a reading.
const char* fet_colour_word(bool active, float e) noexcept {
  if (!active) return "rises with GR";
  return e < 0.15f ? "clean" : e < 0.45f ? "warm" : e < 0.75f ? "gritty" : "crushed";
}

// Nothing is kept between frames, which is why the panel state has no name here: the parameters
// and the tap give all that is drawn.
void fet_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = ctx.device.bypass ? k_caption : theme::k_accent;
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const bool active = is_live(ctx);
  const PanelLayout f = panel_frame(rect, 1);
  const MeterColumns m = split_meter_area(f.graph, f.wide);
  const bool all = param_value(ctx, "all") > 0.5;
  const Rect below = paint_level_meter(m.middle, "GAIN REDUCTION", active, all ? "ALL RATIOS IN" : nullptr,
                                       accent, tap ? tap->bin(0) : 0.0f, 24);
  dynamics_meters(below, tap, false, -48);
  param_knob(ctx, "input_db", "INPUT", accent, nullptr, m.left.center().x, m.left.center().y - 14,
             m.meter_size);
  pw::caps(p, pw::k_center, "DRIVE IN", k_caption, {m.left.center().x, m.left.top + 12});
  param_knob(ctx, "output_db", "OUTPUT", accent, nullptr, m.right.center().x, m.right.center().y - 14,
             m.meter_size);
  pw::caps(p, pw::k_center, "LEVEL OUT", k_caption, {m.right.center().x, m.right.top + 12});
  const float s = f.knob_size, kx0 = f.knobs.left, kx1 = f.knobs.right, ky0 = f.knobs.top,
              ky1 = f.knobs.bottom;
  const Rect sel{kx0 + 10, ky0 + 8 + s / 2 - 9, kx0 + 10 + (f.wide ? 230.0f : 168.0f), ky0 + 8 + s / 2 + 13};
  static const std::string k_steps[] = {"4", "8", "12", "20", "ALL"};
  const std::uint32_t selected = fet_ratio_step(param_value(ctx, "ratio"), all);
  // The separator and the device id make the picker's name differ between two devices of this
  // kind. A value comes back when a segment is chosen.
  if (auto k = segment_picker("fet_ratio\x1f" + ctx.device.id, sel, k_steps, selected, accent)) {
    static constexpr double k_values[] = {4, 8, 12, 20};
    // The ratios have to clear "all" in the same call, or fet_ratio_step would go on giving 4. ALL
    // leaves the stored ratio alone, and testing for 4 first keeps the index inside k_values,
    // which has four entries.
    set_param(ctx,
              *k == 4 ? nlohmann::json{{"all", 1}} : nlohmann::json{{"all", 0}, {"ratio", k_values[*k]}});
  }
  pw::caps(p, pw::k_center, "RATIO", theme::k_text_dim, {sel.center().x, sel.bottom + 12});
  // The three knobs share the space between the ratio picker and the colour meter, centred in its
  // thirds at 1/6, 1/2 and 5/6 of w.
  const float b = sel.right + 12, g = kx1 - (f.wide ? 120.0f : 74.0f), w = g - 8 - b, y = ky0 + 8 + s / 2 + 2;
  param_knob(ctx, "attack_us", "ATTACK", accent, &fmt_micros, b + w * 0.5f / 3, y, s);
  param_knob(ctx, "release_ms", "RELEASE", accent, nullptr, b + w * 1.5f / 3, y, s);
  param_knob(ctx, "mix", "MIX", accent, nullptr, b + w * 2.5f / 3, y, s);
  // The colour meter: how hard the device is driven.
  const float e = tap ? std::clamp(tap->bin(1), 0.0f, 1.0f) : 0.0f;
  pw::caps(p, pw::k_left_center, "COLOUR", k_caption, {g - 4, ky0 + 18});
  const float cy = (ky0 + ky1) / 2;
  const Rect bar{g - 4, cy - 4, kx1 - 10, cy + 4};
  p->AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom),
                   col(theme::rgb(0x12, 0x13, 0x15)), 2);
  if (active && e > 0.01f) {
    // Goes from amber (227, 165, 69) at e = 0 to red (224, 106, 74) at e = 1. With e held to 0 to
    // 1 the results stay within a byte.
    const Color c = theme::rgb(static_cast<std::uint8_t>(std::lround(227 - 3 * e)),
                               static_cast<std::uint8_t>(std::lround(165 - 59 * e)),
                               static_cast<std::uint8_t>(std::lround(69 + 5 * e)));
    p->AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.left + e * bar.width(), bar.bottom), col(c), 2);
  }
  ::app::widgets::hairline_outline(p, bar, col(theme::k_line), 2);
  pw::paint_text(p, pw::k_left_center, fet_colour_word(active, e), theme::k_text_dim, {g - 4, ky1 - 18},
                 10.5f);
}

// Gives no text without a tap, while not live, or at 0.3 dB of reduction or less. Bin 3 is printed
// as the dB held and bin 2 as the seconds, so the argument order is the reverse of the bin order.
std::string opto_note(bool live, const dsp::tap::FxTap* tap) {
  if (tap == nullptr || !live || !(tap->bin(0) > 0.3f)) return {};
  return fmt::format("HOLDING {:.1f} dB \u00b7 LETS GO OVER {:.1f} s", tap->bin(3), tap->bin(2));
}

// Maps the memory reading from 0 to 1 onto 1 to 5 seconds: 0.5 gives 3.0 s. While stopped the text
// names the whole range.
std::string opto_release_text(bool playing, float memory) {
  if (!playing) return "release 1-5 s";
  return fmt::format("release {:.1f} s", 1 + 4 * std::clamp(memory, 0.0f, 1.0f));
}

void opto_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color green = theme::rgb(0x57, 0xb8, 0x94);
  // Bypass greys the knobs, the picker and the memory bar through accent; the reduction meter is
  // given the plain green.
  const Color accent = ctx.device.bypass ? k_caption : green;
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const bool playing = ctx.snapshot.transport.playing;
  const bool live = is_live(ctx);
  const PanelLayout f = panel_frame(rect, 1);
  const MeterColumns m = split_meter_area(f.graph, f.wide);
  // Kept in a local because the meter below gets a pointer into this string, which has to stay
  // alive through that call.
  const std::string note = opto_note(live, tap);
  const Rect below =
      paint_level_meter(m.middle, "GAIN REDUCTION", live, note.empty() ? nullptr : note.c_str(), green,
                        tap ? tap->bin(0) : 0.0f, 18);
  dynamics_meters(below, tap, false, -48);
  param_knob(ctx, "peak_reduction", "PEAK REDUCTION", accent, nullptr, m.left.center().x,
             m.left.center().y - 14, m.meter_size);
  pw::caps(p, pw::k_center, "HOW HARD", k_caption, {m.left.center().x, m.left.top + 12});
  param_knob(ctx, "gain_db", "GAIN", accent, nullptr, m.right.center().x, m.right.center().y - 14,
             m.meter_size);
  pw::caps(p, pw::k_center, "MAKE-UP", k_caption, {m.right.center().x, m.right.top + 12});
  const float s = f.knob_size;
  const Rect mode{f.knobs.left + 10, f.knobs.top + 8 + s / 2 - 9,
                  f.knobs.left + 10 + (f.wide ? 190.0f : 140.0f), f.knobs.top + 8 + s / 2 + 13};
  static const std::string k_modes[] = {"Compress", "Limit"};
  const bool limit = param_value(ctx, "limit") > 0.5;
  // The picked index is written straight to "limit", so the order of the two names matters: 0 is
  // Compress and 1 is Limit.
  if (auto k = segment_picker("opto_mode\x1f" + ctx.device.id, mode, k_modes, std::size_t{limit ? 1u : 0u},
                              accent))
    set_param(ctx, nlohmann::json{{"limit", *k}});
  pw::caps(p, pw::k_center, "MODE", theme::k_text_dim, {mode.center().x, mode.bottom + 12});
  const float memory_w = f.wide ? 150.0f : 96.0f;
  static constexpr std::pair<const char*, const char*> k_knobs[] = {{"warmth", "WARMTH"}, {"mix", "MIX"}};
  // The row ends 8 px before the space kept for the cell memory, so memory_w sets both this edge
  // and the start of the bar.
  knob_row(ctx,
           {mode.right + 12, f.knobs.top + 8, f.knobs.right - memory_w - 8, f.knobs.top + 8 + f.row_height},
           k_knobs, accent, s);
  const float x0 = f.knobs.right - memory_w - 4;
  pw::caps(p, pw::k_left_center, "CELL MEMORY", k_caption, {x0, f.knobs.top + 18});
  const float cy = f.knobs.center().y;
  const Rect bar{x0, cy - 4, f.knobs.right - 10, cy + 4};
  const float memory = tap ? tap->bin(1) : 0.0f;
  p->AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom),
                   col(theme::rgb(0x12, 0x13, 0x15)), 2);
  if (playing && memory > 0.01f)
    p->AddRectFilled(ImVec2(bar.left, bar.top),
                     ImVec2(bar.left + std::clamp(memory, 0.0f, 1.0f) * bar.width(), bar.bottom), col(accent),
                     2);
  ::app::widgets::hairline_outline(p, bar, col(theme::k_line), 2);
  pw::paint_text(p, pw::k_left_center, opto_release_text(playing, memory), theme::k_text_dim,
                 {x0, f.knobs.bottom - 18}, 10.5f);
}

// Draws a model hit, not audio: an envelope over 300 ms, with the shaper's gain applied when
// shaped is true. Called twice with the same settings it gives the curves before and after.
std::vector<Vec2> transient_hit_points(Rect r, double attack_db, double sustain_db, bool shaped) {
  // One step per 1.5 px or so. At least one step is taken, so a rectangle with no width does not
  // divide by zero below.
  const int n = std::max(1, static_cast<int>(std::floor(r.width() / 1.5f)));
  // The scale depends on the settings and not on shaped, so both curves share it and can be
  // compared. At +6 dB of attack it is about 1.995 * 0.896 = 1.79; a negative attack leaves it at
  // 0.896, and the hit then shrinks visibly.
  const double scale = std::max(std::pow(10.0, std::max(attack_db, 0.0) / 20), 1.0) * 0.8 * 1.12;
  std::vector<Vec2> out;
  out.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const double u = static_cast<double>(i) / n;
    // Squaring u gives the first milliseconds more of the width: 30 ms, a tenth of the time, is
    // reached at u = 0.316.
    const double t = 0.3 * u * u;
    // A rise with a time constant of 4 ms, times a fall in two parts: 62 % dies away over 18 ms
    // and 38 % over 160 ms, which makes the tail.
    const double e = (1 - std::exp(-t / 0.004)) * (0.62 * std::exp(-t / 0.018) + 0.38 * std::exp(-t / 0.16));
    // Gain in dB. The attack part is full at the start and gone at 30 ms, where the sustain part
    // begins, full from 80 ms on. At 15 ms half of attack_db applies, at 55 ms half of sustain_db.
    const double g =
        std::clamp(1 - t / 0.03, 0.0, 1.0) * attack_db + std::clamp((t - 0.03) / 0.05, 0.0, 1.0) * sustain_db;
    const double level = shaped ? e * std::pow(10.0, g / 20) : e;
    // The scale leaves sustain out, so a strongly raised tail can pass 1 and is flattened at the
    // top of the rectangle.
    out.push_back({r.left + static_cast<float>(u) * r.width(),
                   r.bottom - r.height() * static_cast<float>(std::clamp(level / scale, 0.0, 1.0))});
  }
  return out;
}

namespace {}  // namespace

// The left box shows the model hit for the current settings and needs no tap; the right one shows
// the tap's levels with the applied gain above them on its own scale.
void transient_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = ctx.device.bypass ? k_caption : theme::rgb(0x57, 0xb8, 0x94);
  const Color gain_c = theme::k_accent;
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const PanelLayout f = panel_frame(rect, 1);
  const Rect A = f.graph;
  const Rect H{A.left, A.top, A.left + std::max(0.42f * A.width(), 150.0f), A.bottom};
  const Rect S{H.right + 8, A.top, A.right, A.bottom};
  const double attack_db = param_value(ctx, "attack_db");
  const double sustain_db = param_value(ctx, "sustain_db");
  // ONE HIT: the hit as it comes in and as the shaper leaves it.
  graph_fill(p, H);
  p->PushClipRect(ImVec2(H.left + 1, H.top + 1), ImVec2(H.right - 1, H.bottom - 1), true);
  graph_header_rule(p, H);
  const Rect plot{H.left + 12, A.top + 28, H.right - 12, H.bottom - 18};
  // This is the 30 ms point of transient_hit_points, where attack hands over to sustain: the
  // square root of 0.03 / 0.3 is 0.316. A change to the time curve there has to be repeated here.
  const float split = plot.left + 0.316f * plot.width();
  p->AddLine(ImVec2(hairline_at(split), A.top + 20), ImVec2(hairline_at(split), H.bottom),
             col(theme::rgb(0x25, 0x28, 0x2d)));
  p->AddRectFilled(ImVec2(H.left, A.top + 21), ImVec2(split, H.bottom), col(accent, 10));
  pw::caps(p, pw::k_right_center, "ATTACK", k_caption, {split - 6, H.bottom - 9});
  pw::caps(p, pw::k_left_center, "SUSTAIN", k_caption, {split + 6, H.bottom - 9});
  const std::vector<Vec2> in = transient_hit_points(plot, attack_db, sustain_db, false);
  const std::vector<Vec2> out = transient_hit_points(plot, attack_db, sustain_db, true);
  fill_under(p, in, plot.bottom, col(k_in, 56), col(k_in, 12));
  polyline(p, in, col(k_in, 204), 1);
  fill_under(p, out, plot.bottom, col(accent, 51), col(accent, 7));
  polyline(p, out, col(accent), 2);
  const LegendEntry hit[] = {{"IN", k_in}, {"OUT", accent}};
  paint_legend(H, "ONE HIT", "HIT", hit);
  p->PopClipRect();
  graph_frame(p, H);
  // The scope: the gain applied over time above the levels.
  graph_fill(p, S);
  p->PushClipRect(ImVec2(S.left + 1, S.top + 1), ImVec2(S.right - 1, S.bottom - 1), true);
  graph_header_rule(p, S);
  // The gain lane takes 26 % of the height below the header, from 40 to 110 px; the levels get the
  // rest from gb down.
  const float gt = A.top + 21, gh = std::clamp(0.26f * (A.bottom - gt), 40.0f, 110.0f), gb = gt + gh;
  // k is pixels per dB, with 12 dB either way and 4 px spare at both edges: a lane 80 px high
  // gives (40 - 4) / 12 = 3.
  const float gc = (gt + gb) / 2, k = (gh / 2 - 4) / 12;
  p->AddLine(ImVec2(S.left, hairline_at(gb)), ImVec2(S.right, hairline_at(gb)),
             col(theme::rgb(0x25, 0x28, 0x2d)));
  p->AddLine(ImVec2(S.left, hairline_at(gc)), ImVec2(S.right, hairline_at(gc)),
             col(theme::rgb(0x3a, 0x3e, 0x45)));
  pw::paint_text(p, pw::k_right_center, "+12", k_caption, {S.right - 5, gc - 12 * k + 6}, 8);
  pw::paint_text(p, pw::k_right_center, "-12", k_caption, {S.right - 5, gc + 12 * k - 6}, 8);
  if (tap != nullptr) {
    const TracePlot levels{tap, {S.left, gb, S.right, A.bottom}, 240, -60, 6};
    paint_db_grid(levels.rect, -60, 6, 12);
    paint_level_trace(levels, 0, k_in, 0.28f, 0.7f);
    paint_level_trace(levels, 1, accent, 0, 1.0f);
    // The third ring holds the gain and may be absent, so it is drawn when the tap has it; the two
    // levels above do not depend on it.
    if (tap->ring_count() >= 3) {
      const std::vector<float> g = dsp::tap::read_ring(tap->ring(2), 240);
      std::vector<Vec2> line;
      // Dividing by 239, one less than the 240 readings asked for, puts the last one on the right
      // edge. Gains past 12 dB are held at the lane's limit.
      for (std::size_t i = 0; i < g.size(); ++i)
        line.push_back(
            {S.left + static_cast<float>(i) / 239.0f * S.width(), gc - std::clamp(g[i], -12.0f, 12.0f) * k});
      // Filled one segment at a time between the line and the 0 dB level, as the area can lie on
      // both sides of it. Starting at 1 means that no readings, or a single one, draw nothing.
      for (std::size_t i = 1; i < line.size(); ++i)
        p->AddQuadFilled(ImVec2(line[i - 1].x, line[i - 1].y), ImVec2(line[i].x, line[i].y),
                         ImVec2(line[i].x, gc), ImVec2(line[i - 1].x, gc), col(gain_c, 76));
      polyline(p, line, col(gain_c), 1.3f);
    }
  }
  // A bypassed shaper applies no gain, whatever its tap last read.
  const std::string gain_text =
      "GAIN " + kit::show(units::k_db, tap != nullptr && !ctx.device.bypass ? tap->bin(0) : 0.0);
  pw::paint_text(p, pw::k_left_center, gain_text, gain_c, {S.left + 8, gt + 10}, 9.5f);
  note_text(gain_text);
  const LegendEntry scope[] = {{"IN", k_in}, {"OUT", accent}, {"GAIN", gain_c}};
  paint_legend(S, "LEVEL \u00b7 GAIN APPLIED", "LEVEL", scope);
  p->PopClipRect();
  graph_frame(p, S);
  // The knobs stand half of spacing to either side of the centre, and half the strip's width is
  // the limit, which keeps them inside a narrow panel.
  const float spacing = std::min(f.knobs.width() / 2, f.knob_size + 90), cx = f.knobs.center().x;
  const float ky = f.knobs.top + 8 + f.knob_size / 2 + 2;
  param_knob(ctx, "attack_db", "ATTACK", accent, nullptr, cx - spacing / 2, ky, f.knob_size);
  param_knob(ctx, "sustain_db", "SUSTAIN", accent, nullptr, cx + spacing / 2, ky, f.knob_size);
}

// Readings below -90, and NaN, show a dash with the unit, as does a stopped limiter. While
// playing, -14.23 with LUFS reads -14.2 LUFS.
std::string limiter_tile_text(bool playing, double reading, std::string_view unit) {
  if (playing && reading >= -90) return fmt::format("{:.1f} {}", reading, unit);
  return fmt::format("\u2014  {}", unit);
}

// The cast drops the fraction: 48000 Hz gives 240 samples, and 44100 Hz gives 220 from 220.5.
std::string lookahead_text(double sample_rate) {
  return fmt::format("5 ms \u00b7 {} smp", static_cast<long long>(sample_rate * 0.005));
}

// The history with its ceiling line takes the left, then come the reduction badge and a column of
// four tiles; e is the left edge of that column, and the other widths are counted back from it.
void limiter_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = ctx.device.bypass ? k_caption : theme::k_accent;
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const bool live = is_live(ctx);
  const PanelLayout f = panel_frame(rect, 1);
  const float x0 = f.graph.left, y0 = f.graph.top, x1 = f.graph.right, y1 = f.graph.bottom;
  const float e = x1 - (f.wide ? 150.0f : 104.0f);
  const Rect H{x0, y0, e - 50, y1};
  const double C = param_value(ctx, "ceiling_db");
  graph_fill(p, H);
  p->PushClipRect(ImVec2(H.left + 1, H.top + 1), ImVec2(H.right - 1, H.bottom - 1), true);
  graph_header_rule(p, H);
  const TracePlot plot{tap, {H.left, H.top + 21, H.right, H.bottom}, 240, -36, 6};
  if (tap != nullptr) {
    paint_db_grid(plot.rect, -36, 6, 6);
    paint_level_trace(plot, 0, k_in, 0.3f, 0.7f);
    paint_level_trace(plot, 1, k_teal, 0.22f, 0.95f);
    paint_gr_trace(plot, 2, k_warn);
  }
  // The scale runs from -36 to +6 dB, 42 dB in all, so a ceiling of 0 dB lies 36 / 42, about 86 %,
  // of the way up. The numbers have to match those given to plot and to per_db.
  const float yc = plot.rect.bottom - static_cast<float>((C + 36) / 42) * plot.rect.height();
  const Control handle = sense_control("grab", ctx.device.id, "ceil", {H.left, yc - 6, H.right, yc + 6});
  const float per_db = plot.rect.height() / 42;
  knob_response(ctx, handle, "ceiling_db", knob_menu_9(per_db));
  const bool hot = handle.hovered || handle.held;
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  p->AddLine(ImVec2(H.left, yc), ImVec2(H.right, yc), hot ? IM_COL32(255, 255, 255, 255) : col(accent),
             hot ? 2.0f : 1.5f);
  pw::caps(p, pw::k_left_center, "CEILING " + kit::show(units::k_db, C), accent, {H.left + 8, yc - 8});
  static constexpr LegendEntry k_legend[] = {{"IN", k_in}, {"OUT", k_teal}, {"GR", k_warn}};
  paint_legend(H, "INPUT AFTER GAIN \u00b7 OUTPUT \u00b7 GAIN REDUCTION", "LEVEL", k_legend);
  p->PopClipRect();
  graph_frame(p, H);
  paint_gr_badge({e - 42, y0, e - 8, y1}, tap ? tap->bin(0) : 0.0f, 18);
  // Loudness and peak tiles.
  const float t = std::min((y1 - y0 - 18) / 4, 64.0f);
  // Reading is the tap bin, which does not follow the order on screen: the second tile reads bin
  // 4. Peak marks the tiles that are checked against the ceiling.
  struct Tile {
    const char* caption;
    std::size_t reading;
    const char* unit;
    bool peak;
  };
  static constexpr Tile k_tiles[] = {{"TRUE PEAK", 1, "dBTP", true},
                                     {"TRUE PEAK MAX", 4, "dBTP", true},
                                     {"MOMENTARY", 2, "LUFS", false},
                                     {"SHORT-TERM", 3, "LUFS", false}};
  for (int i = 0; i < 4; ++i) {
    const Tile& tile = k_tiles[i];
    const Rect r{e, y0 + i * (t + 6), x1, y0 + i * (t + 6) + t};
    const double v = tap ? tap->bin(tile.reading) : -120.0;
    // A peak tile turns red when it is more than 0.3 dB over the ceiling: at -1 dB that is
    // anything above -0.7. Loudness tiles keep the text colour.
    const Color c = tile.peak && v > C + 0.3 ? theme::rgb(0xe0, 0x55, 0x45) : theme::k_text;
    pw::stat_tile(p, r, tile.caption, limiter_tile_text(live, v, tile.unit), c);
  }
  static constexpr std::pair<const char*, const char*> k_knobs[] = {
      {"gain_db", "GAIN"}, {"ceiling_db", "CEILING"}, {"release_ms", "RELEASE"}};
  // The three knobs get the left 70 % of the strip and the look-ahead text starts where they end.
  const float kx = f.knobs.left + 0.7f * f.knobs.width();
  knob_row(ctx, {f.knobs.left, f.knobs.top + 8, kx, f.knobs.top + 8 + f.row_height}, k_knobs, accent,
           f.knob_size);
  const float my = f.knobs.center().y;
  pw::caps(p, pw::k_left_center, "LOOK-AHEAD", k_caption, {kx, my - 8});
  pw::paint_text(p, pw::k_left_center, lookahead_text(ctx.snapshot.project.sample_rate), theme::k_text_dim,
                 {kx, my + 8}, 10, theme::Face::mono);
}

}  // namespace app::inspector::panels
