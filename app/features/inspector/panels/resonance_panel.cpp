/*
 * Draws a resonance suppressor's panel and turns drags on it into parameter edits.
 * ResonancePanel::draw reads the parameters, works out the layout and the focus band's two x
 * positions, and packs them in a ResonanceFrame and a ResonanceScope for the section helpers.
 * resonance_scope has to run before resonance_values, because it returns the present cut that the
 * value column prints and meters. The smoothed cuts and the ring copy stay in the panel between
 * calls, so the motion carries on from frame to frame. The free functions after the helpers work
 * from their arguments alone.
 */
#include "app/features/inspector/panels/resonance_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/spectrum_view.h"
#include "app/features/inspector/panels/vocal_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::inspector::panels {

namespace {
namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
// The smallest size a caption is set at where the docked width is narrow.
constexpr float k_smallest_caption = 6.5f;
// What the panel's sections read: the device's colours (grey while bypassed), its layout and
// the focus band's depth and edges.
struct ResonanceFrame {
  // Borrowed from draw, like the layout below, so a ResonanceFrame must not outlive that call.
  const FxFrame& f;
  ImDrawList* p;
  Color A, CC;  // the controls' and the cut's colours
  const ScopeLayout& l;
  double depth, low, high;
};

// The scope's picture below its header, with the focus band's edges at `xl` and `xh`.
struct ResonanceScope {
  Rect S, G;
  FreqAxis axis;
  float xl = 0, xh = 0;
  float x_of(double hz) const {
    // Three decades over the graph's width: 20 Hz falls on the left edge, about 632 Hz in the
    // middle and 20 kHz on the right edge. Frequencies under 20 Hz land left of the graph; the
    // floor of 1 keeps the logarithm defined.
    return G.left + G.width() * static_cast<float>(std::log(std::max(hz, 1.0) / 20) / std::log(1000.0));
  }
};

// The scope inside its clip: the band outside the focus shaded, the input and output spectra and what is cut,
// with the depth's line. The cut now (dB), none without a tap.
double resonance_scope(const ResonanceFrame& rf, const ResonanceScope& g, const dsp::tap::FxTap* tap,
                       float dt, std::vector<float>& history, std::array<float, 128>& smoothed) {
  const FxFrame& f = rf.f;
  ImDrawList* p = rf.p;
  const Color CC = rf.CC;
  const double depth = rf.depth;
  const Rect S = g.S, G = g.G;
  const FreqAxis& axis = g.axis;
  const float xl = g.xl, xh = g.xh;
  const auto xf = [&](double hz) { return g.x_of(hz); };
  kit::graph_header_rule(p, S);
  kit::freq_axis(p, G, axis);
  p->AddRectFilled(ImVec2(G.left, G.top), ImVec2(xl, G.bottom), IM_COL32(0, 0, 0, 90));
  p->AddRectFilled(ImVec2(xh, G.top), ImVec2(G.right, G.bottom), IM_COL32(0, 0, 0, 90));
  double cut_now = 0;
  // Rings 0, 1 and 2 are read below, so a tap with fewer gives no spectra and a cut of 0.
  if (tap != nullptr && tap->ring_count() >= 3) {
    // One point for every two pixels, held between 64 and 560: a graph 600 wide asks for 300.
    const std::size_t m = static_cast<std::size_t>(std::clamp(std::floor(G.width() / 2), 64.0f, 560.0f));
    const auto spectrum = [&](std::size_t ring) -> std::optional<std::vector<Vec2>> {
      // Each ring has its own view in the panel's memory, so the input and the output never share
      // a curve.
      SpectrumView& view = f.memory.spectrum(ring);
      spectrum_curve(view, tap->ring(ring), m, tap->sample_rate(), dt, 4.5, axis);
      if (!spectrum_audible(view)) return std::nullopt;
      return spectrum_points(view.curve, G, -90, -6);
    };
    if (auto in = spectrum(0)) {
      kit::fill_under(p, *in, G.bottom, IM_COL32(0x6f, 0x78, 0x86, 51), IM_COL32(0x6f, 0x78, 0x86, 7));
      kit::polyline(p, *in, IM_COL32(0x6f, 0x78, 0x86, 153), 1);
    }
    if (auto out = spectrum(1)) kit::polyline(p, *out, kit::col(kit::k_teal, 242), 1.4f);
    // 256 values are two frames of 128, enough to hold one complete frame wherever the writer
    // stands within the next.
    dsp::tap::read_ring_into(tap->ring(2), 256, history);
    const bool active = kit::is_live(f.ctx) && tap->bin(3) > 0.5f;
    const std::array<float, 128> frame = newest_cut_frame(history, tap->ring(2).pos());
    // The rise closes 40 × dt of the gap, capped at 1 so that a slow frame cannot overshoot; the
    // fall is 30 dB a second. At 60 frames a second that is two thirds of the gap up and 0.5 dB
    // down.
    smooth_band_cuts(smoothed, frame, active, std::min(40 * dt, 1.0f), 30 * dt);
    cut_now = active ? tap->bin(0) : 0.0;
    // Pixels per dB, shared by the cut curve and the depth line so the two can be compared. A
    // depth of 12 dB puts 15 dB in 42% of the height, with the line about a third of the way down.
    // Depths below 6 scale as 6, which keeps small cuts from filling the graph.
    const float s = G.height() * 0.42f / static_cast<float>(std::max(std::max(depth, 6.0) * 1.25, 1.0));
    const double T = std::max(static_cast<double>(tap->bin(1)), 1000.0);
    std::vector<Vec2> curve, top;
    bool any = false;
    for (std::size_t i = 0; i < 128; ++i) {
      // The 128 bands are spaced evenly in pitch from 20 Hz to T. With T at 20000, band 0 is 20
      // Hz, band 64 about 650 Hz and band 127 is T itself.
      const double fi = std::max(20 * std::pow(T / 20, static_cast<double>(i) / 127), 1.0);
      curve.push_back({xf(fi), G.top + smoothed[i] * s});
      top.push_back({curve.back().x, G.top});
      any = any || smoothed[i] > 0.05f;
    }
    if (any) {
      kit::fill_between(p, curve, top, kit::col(CC, 140), kit::col(CC, 63));
      kit::polyline(p, curve, kit::col(CC), 1.6f);
    }
    const float yd = G.top + static_cast<float>(depth) * s;
    // Dashes of 4 pixels with gaps of 3; the last one is cut short at the band's edge.
    for (float x = xl; x < xh; x += 7)
      p->AddLine(ImVec2(x, kit::hairline_at(yd)), ImVec2(std::min(x + 4, xh), kit::hairline_at(yd)),
                 kit::col(CC, 153));
    // The depth stands inside the band at its high edge; a band too narrow for it has it
    // outside, beside whichever edge leaves it room.
    const std::string label = fmt::format("-{:.1f} dB", depth);
    const float width = pw::text_width(label, 9, theme::Face::mono);
    pw::Align align = pw::k_right_center;
    float at = xh - 6;
    // With the edges at 100 and 140 and a label 50 wide, the text would start at 84, left of the
    // 106 it needs. It then goes to 146 if it ends 4 pixels before the graph does, else it ends at
    // 94.
    if (at - width < xl + 6) {
      if (xh + 6 + width <= G.right - 4) {
        align = pw::k_left_center;
        at = xh + 6;
      } else {
        at = xl - 6;
      }
    }
    pw::paint_text(p, align, label, Color{CC.r, CC.g, CC.b, 229}, {at, yd + 8}, 9, theme::Face::mono);
  }
  return cut_now;
}

// The band edges, each dragged sideways.
void resonance_edges(const ResonanceFrame& rf, const ResonanceScope& g) {
  const PanelCtx& ctx = rf.f.ctx;
  ImDrawList* p = rf.p;
  const Color A = rf.A;
  const double low = rf.low, high = rf.high;
  const Rect G = g.G;
  const float xl = g.xl, xh = g.xh;
  const auto xf = [&](double hz) { return g.x_of(hz); };
  struct Edge {
    const char* key;
    const char* word;
    double value;
    float x;
    bool left;
  };
  const auto edge_text = [](const Edge& e) {
    return kit::upper(std::string(e.word) + " " + kit::fmt_hz(e.value));
  };
  const Edge edges[] = {{"low_hz", "LOW", low, xl, true}, {"high_hz", "HIGH", high, xh, false}};
  // Each word stands inside the band beside its own line. Edges close together would write
  // their words over each other and across the other line: the words then stand outside the
  // band where the graph has room for both, else the high one moves up a row.
  const float low_w = pw::caps(nullptr, pw::k_left_center, edge_text(edges[0]), A, {0, 0}).width();
  const float high_w = pw::caps(nullptr, pw::k_left_center, edge_text(edges[1]), A, {0, 0}).width();
  // The low word starts 5 right of its line, the high word ends 5 left of its own, and 6 must stay
  // free between them. Words 50 and 60 wide are therefore close once the edges are less than 126
  // apart.
  const bool close = xl + 5 + low_w + 6 > xh - 5 - high_w;
  const bool outside = close && xl - 5 - low_w >= G.left + 4 && xh + 5 + high_w <= G.right - 4;
  const bool stacked = close && !outside;
  for (const Edge& e : edges) {
    // The grab strip reaches 6 pixels to each side of the line, over the graph's full height.
    const Control c = sense_control("focus", ctx.device.id, e.key, {e.x - 6, G.top, e.x + 6, G.bottom});
    knob_response(ctx, c, e.key, [&](double start, Vec2 press, Vec2 now, bool) {
      // The pointer's travel is added to the position of the value at the press, so grabbing a
      // line off its centre does not make it jump. The next line is the inverse of x_of and must
      // change with it: on a graph 600 wide, 200 pixels to the right turn 200 Hz into 2000 Hz.
      const float x = xf(start) + (now.x - press.x);
      return 20 * std::pow(1000.0, static_cast<double>(x - G.left) / std::max(G.width(), 1.0f));
    });
    const bool hot = c.hovered || c.held;
    if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    p->AddLine(ImVec2(e.x, G.top), ImVec2(e.x, G.bottom), hot ? IM_COL32(255, 255, 255, 255) : kit::col(A),
               hot ? 2.0f : 1.2f);
    // Inside the band the low word reads to the right of its line and the high word to the left;
    // outside, both sides swap.
    const bool to_right = e.left != outside;
    pw::caps(p, to_right ? pw::k_left_center : pw::k_right_center, edge_text(e), A,
             {to_right ? e.x + 5 : e.x - 5, G.bottom - (stacked && !e.left ? 48 : 34)});
  }
}

// The value column: the depth, what is cut now, and its meter.
void resonance_values(const ResonanceFrame& rf, double cut_now) {
  const PanelCtx& ctx = rf.f.ctx;
  ImDrawList* p = rf.p;
  const Color CC = rf.CC;
  const double depth = rf.depth;
  const ScopeLayout& l = rf.l;
  const Rect C = l.column;
  // The 54 at the bottom belongs to the caption and the meter, and 60 more is kept free around the
  // knob. A column 200 tall leaves 86. The floor of 36 is applied last, so it wins in a short
  // column.
  const float size = std::max(std::min(l.hero_size, (C.bottom - 54 - C.top) - 60), 36.0f);
  hero_knob(ctx, {C.left, C.top, C.right, C.bottom - 54}, "depth_db", size, "DEPTH", CC,
            [](double v) { return fmt::format("{:.1f} dB", v); });
  const std::string cut_text = resonance_cut_text(cut_now);
  const float cut_w = pw::text_width(cut_text, 10, theme::Face::mono);
  // A narrow column sets the caption smaller to keep it clear of the value.
  const float caption_w = pw::caps(nullptr, pw::k_left_center, "CUTTING NOW", kit::k_caption, {0, 0}).width();
  // The 30 is the two side margins of 12 and a gap of 6 between caption and value.
  const float caption_room = C.width() - cut_w - 30;
  // The size shrinks in proportion: a caption 80 wide with room for 60 is set at three quarters of
  // its usual size, unless that falls under the smallest allowed.
  const float caption_size = caption_w > caption_room && caption_w > 0
                                 ? std::max(pw::k_caps_size * caption_room / caption_w, k_smallest_caption)
                                 : pw::k_caps_size;
  pw::caps(p, pw::k_left_center, "CUTTING NOW", kit::k_caption, {C.left + 12, C.bottom - 40}, caption_size);
  pw::paint_text(p, pw::k_right_center, cut_text, cut_now > 0.05 ? CC : kit::k_value,
                 {C.right - 12, C.bottom - 40}, 10, theme::Face::mono);
  const Rect meter{C.left + 12, C.bottom - 30, C.right - 12, C.bottom - 22};
  p->AddRectFilled(ImVec2(meter.left, meter.top), ImVec2(meter.right, meter.bottom), kit::col(kit::k_box), 2);
  // The share of the depth limit in use: 3 dB of cut at a depth of 12 fills a quarter of the
  // meter. Depths under 1 count as 1, which avoids a division by zero.
  const float q = std::clamp(static_cast<float>(cut_now / std::max(depth, 1.0)), 0.0f, 1.0f);
  if (q > 0)
    p->AddRectFilled(ImVec2(meter.left, meter.top), ImVec2(meter.left + q * meter.width(), meter.bottom),
                     kit::col(CC), 2);
  ::app::widgets::hairline_outline(p, meter, kit::col(theme::k_line), 2);
}

// The knob section: the stereo mode, delta, six knobs and the latency.
void resonance_knobs(const ResonanceFrame& rf) {
  const PanelCtx& ctx = rf.f.ctx;
  ImDrawList* p = rf.p;
  const Color A = rf.A, CC = rf.CC;
  const ScopeLayout& l = rf.l;
  const FxFrame& f = rf.f;
  const Rect K = l.knobs;
  const float k = l.knob_size, e = K.top + 8 + k / 2;
  static const std::vector<std::string> k_modes = {"STEREO", "M/S", "MID", "SIDE"};
  const float sr = K.left + 10 + (l.wide ? 220.0f : 160.0f);
  param_segments(ctx, {K.left + 10, e - 10, sr, e + 12}, "stereo", k_modes, A);
  const float tr = sr + 8 + (l.wide ? 70.0f : 56.0f);
  param_toggle(ctx, {sr + 8, e - 10, tr, e + 12}, "delta", "DELTA", CC);
  // The share of the width taken by the controls on the left, held to 0.6 so the knobs keep at
  // least 40%. In the narrow layout those controls need 242 pixels: a width of 800 leaves 558, or
  // 93 a knob.
  const float W = K.width(), t = std::min((tr + 8 - K.left) / W, 0.6f), a = K.left + t * W,
              d = (1 - t) * W / 6;
  // Six knobs closer than their longest caption is wide stagger their captions, every other
  // one above its knob, so each caption has two knobs' room; set smaller when even that is short.
  struct Knob {
    const char *key, *label;
  };
  static constexpr Knob k_knobs[] = {{"sharpness", "SHARPNESS"},
                                     {"selectivity", "SELECTIVITY"},
                                     {"attack_ms", "ATTACK"},
                                     {"release_ms", "RELEASE"},
                                     {"mix", "MIX"},
                                     {"output_db", "OUTPUT"}};
  // Measured on the longest label in the table; a longer one added there has to be measured here
  // instead.
  const float widest = pw::caps(nullptr, pw::k_center, "SELECTIVITY", kit::k_caption, {0, 0}).width();
  const bool stagger = widest + 4 > d;
  // A caption 60 wide over slots of 50 staggers and gets 94, so it keeps its full size.
  const float room = stagger ? 2 * d - 6 : d;
  const float knob_caption = widest > room && widest > 0
                                 ? std::max(pw::k_caps_size * room / widest, k_smallest_caption)
                                 : pw::k_caps_size;
  for (int i = 0; i < 6; ++i) {
    const float x = a + (static_cast<float>(i) + 0.5f) * d;
    const bool above = stagger && i % 2 == 1;
    // A staggered knob is given an empty label, since its caption is painted above it just below;
    // otherwise it would show twice.
    param_knob(ctx, k_knobs[i].key, above ? "" : k_knobs[i].label, A, nullptr, x, e + 2, k, knob_caption);
    if (above)
      pw::caps(p, pw::k_center, k_knobs[i].label, theme::k_text_dim,
               {x, e + 2 - k / 2 - knob_caption / 2 - 1.5f}, knob_caption);
  }
  pw::caps(p, pw::k_left_center, resonance_latency_text(f.ctx.snapshot.project.sample_rate), kit::k_caption,
           {K.left + 10, K.bottom - 10});
}

}  // namespace

void smooth_band_cuts(std::span<float> s, std::span<const float> frame, bool active, float r,
                      float fall) noexcept {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float target = active && i < frame.size() ? frame[i] : 0.0f;
    if (active ? target > s[i] : s[i] < 0)
      s[i] += (target - s[i]) * r;
    else
      s[i] = std::max(s[i] - fall, target);
  }
}

// The remainder of `written` by 128 is the unfinished frame at the history's end, which is stepped
// over. After 300 writes 44 values are partial, so the frame is taken from 84 to 211; after 256
// writes it is 128 to 255. Places beyond a short history read as 0.
std::array<float, 128> newest_cut_frame(std::span<const float> a, std::uint64_t written) noexcept {
  std::array<float, 128> out{};
  const std::size_t start = 128 - static_cast<std::size_t>(written % 128);
  for (std::size_t i = 0; i < 128; ++i) out[i] = start + i < a.size() ? a[start + i] : 0.0f;
  return out;
}

std::string resonance_latency_text(double sr) {
  // The numerators are the sample counts times 1000, for milliseconds. 48 kHz and 96 kHz both give
  // 21.3, shown as 21, because the count doubles with the rate.
  const double ms = (sr <= 60000.001953125 ? 1024000.0 : 2048000.0) / std::max(sr, 1.0);
  return fmt::format("LATENCY {:.0f} MS \u00b7 COMPENSATED", ms);
}

std::string resonance_cut_text(double cut) {
  // Without the threshold a cut of 0.04 would print as "-0.0 dB".
  return cut < 0.05 ? std::string("0.0 dB") : fmt::format("-{:.1f} dB", cut);
}

void ResonancePanel::draw(const FxFrame& f) {
  const PanelCtx& ctx = f.ctx;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool bypass = ctx.device.bypass;
  const Color A = bypass ? kit::k_caption : kit::k_amber, CC = bypass ? kit::k_caption : kit::k_warn;
  const ScopeLayout l = scope_layout(f.rect, 170);
  const auto value = [&](const char* key) { return param_value(ctx, key); };
  const double depth = value("depth_db"), low = value("low_hz"), high = value("high_hz");
  const bool delta = value("delta") > 0.5;
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  // The cap keeps a stalled frame from throwing the smoothing far: the cuts fall by at most 3 dB
  // in one call.
  const float dt = std::min(ImGui::GetIO().DeltaTime, 0.1f);
  // The scope.
  const Rect S = l.scope, G{S.left, S.top + 21, S.right, S.bottom};
  ResonanceScope g{S, G, FreqAxis{G.left, G.right, 20, 20000}};
  // Sorted, so the shading and the depth line still span a proper band when the low setting is
  // above the high one.
  const double lo = std::max(std::min(low, high), 1.0), hi = std::max(std::max(low, high), 1.0);
  g.xl = g.x_of(lo);
  g.xh = g.x_of(hi);
  const ResonanceFrame rf{f, p, A, CC, l, depth, low, high};
  kit::graph_fill(p, S);
  p->PushClipRect(ImVec2(S.left + 1, S.top + 1), ImVec2(S.right - 1, S.bottom - 1), true);
  const double cut_now = resonance_scope(rf, g, tap, dt, history_, smoothed_);
  // Drawn after the spectra so the lines and words lie on top, and before the clip is popped so
  // they stay in the scope.
  resonance_edges(rf, g);
  p->PopClipRect();
  const LegendEntry2 legend[] = {{"IN", kit::k_in}, {"OUT", kit::k_teal}, {"CUT", CC}};
  scope_header(S, delta ? "SPECTRUM \u00b7 LISTENING TO WHAT IS REMOVED" : "SPECTRUM \u00b7 WHAT IS CUT",
               delta ? "DELTA" : "SPECTRUM", legend);
  kit::graph_frame(p, S);
  resonance_values(rf, cut_now);
  resonance_knobs(rf);
}

}  // namespace app::inspector::panels
