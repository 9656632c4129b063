// The chorus's panel: the modulated delay of both channels over two LFO cycles on a
// millisecond scale, the live LFO position, the cycle time and pitch swing, and five knobs.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/features/inspector/space/graph_cache.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/view_context.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

// The chorus's own colour, which accent_of turns into the accent of the left channel and the
// knobs; the right channel is teal.
constexpr Color k_chorus = theme::rgb(0x5b, 0x8d, 0xef);

}  // namespace

// Picks the smallest step of 0.5, 1, 2, 5 or 10 ms that cuts the swing plus its margins into at
// most nine parts; 10 also takes whatever is larger. Depth 3 and delay 7 give a margin of 1.05 and
// a span of 8.1, so the step is 1 and the scale runs from 2 to 12.
ChorusScale chorus_scale(float depth, float delay) noexcept {
  const float margin = std::max(depth * 0.35f, 1.0f);
  const float o = (depth + margin) * 2;
  ChorusScale s;
  s.step = 2 * o <= 9 ? 0.5f : o <= 9 ? 1.0f : o / 2 <= 9 ? 2.0f : o / 5 <= 9 ? 5.0f : 10.0f;
  // Both ends are rounded outward to whole steps so that the grid lines start and end on the
  // scale's limits; the low end stops at 0.
  s.low = s.step * std::floor(std::max(delay - depth - margin, 0.0f) / s.step);
  s.high = s.step * std::ceil((margin + delay + depth) / s.step);
  return s;
}

std::string chorus_value_text(double rate_hz, double depth_ms, double feedback) {
  // The steepest slope of the delay sine, 2π · rate · depth in seconds, is the largest relative
  // change of pitch. At 0.5 Hz and 3 ms that is 0.0094, or about ±16 cents.
  const double cents = 1200 * std::log2(rate_hz * 2 * 3.141592653589793 * depth_ms * 0.001 + 1);
  return fmt::format("{:.2f} s per cycle   \u00b1{:.0f} cents{}", 1 / std::max(rate_hz, 0.01), cents,
                     feedback > 0.01 ? "   feedback on" : "");
}

// Paints from back to front, because ImGui draws in call order: fill and grid, centre line,
// curves, live dots, then the title and the frame over them.
void chorus_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = accent_of(ctx, k_chorus);
  const PanelLayout f = panel_frame(rect, 1);
  const Rect M = f.graph;
  const double rate = param_value(ctx, "rate_hz");
  const auto depth = static_cast<float>(param_value(ctx, "depth_ms"));
  const auto delay = static_cast<float>(param_value(ctx, "delay_ms"));
  const double feedback = param_value(ctx, "feedback");
  const ChorusScale sc = chorus_scale(depth, delay);
  graph_fill(p, M);
  const Rect P{M.left + 52, M.top + 34, M.right - 12, M.bottom - 14};
  graph_header_rule(p, M);
  // Uses the same mapping as chorus_delay_points, so the live dots land on the curves.
  const auto y_of = [&](float ms) {
    return P.bottom - std::clamp((ms - sc.low) / std::max(sc.high - sc.low, 1e-6f), 0.0f, 1.0f) * P.height();
  };
  // The 0.01 keeps the top line when repeated float additions end slightly above the high limit.
  for (float w = sc.low; w <= sc.high + 0.01f; w += sc.step) {
    const float y = hairline_at(y_of(w));
    p->AddLine(ImVec2(M.left, y), ImVec2(M.right, y), col(k_grid_dim));
    pw::paint_text(p, pw::k_left_center,
                   sc.step < 1 ? fmt::format("{:.1f} ms", w) : fmt::format("{:.0f} ms", w), k_caption,
                   {M.left + 6, y + 0.5f - 6.5f}, 8.5f);  // 6.5 above the line's pixel centre
  }
  // The centre line, dashed.
  const float yc = hairline_at(y_of(delay));
  for (float x = P.left; x < P.right; x += 7)
    p->AddLine(ImVec2(x, yc), ImVec2(std::min(x + 4, P.right), yc), col(k_caption));
  // The curves, remade only when their shape changes.
  const double shape[] = {depth, delay, sc.low, sc.high};
  // Rate, feedback and mix stay out of the key as they do not move the curves. The kept picture
  // holds finished colours, so a change of bypass must give another key.
  const std::uint64_t key = space::graph_key(shape, M, ctx.device.bypass);
  const space::Picture* pic = space::graph_cache_find(ctx.device.id, 5, key);
  if (pic == nullptr) {
    space::Picture& made = space::graph_cache_store(ctx.device.id, 5, key);
    // One point for every two pixels of width, and never fewer than two, since chorus_delay_points
    // divides by n - 1.
    const int n = std::max(2, static_cast<int>(P.width() / 2));
    space::Stroke curves[2];
    for (int c : {0, 1}) {
      curves[c].points = chorus_delay_points(P, delay, depth, c, n, 2, sc.low, sc.high);
      // The band between the curve and the centre line, a column per point pair.
      for (int i = 1; i < n; ++i) {
        const Vec2 a = curves[c].points[static_cast<std::size_t>(i - 1)],
                   b = curves[c].points[static_cast<std::size_t>(i)];
        // Including the centre line in both limits makes the column reach it, also where the curve
        // crosses it between two points.
        const float top = std::min({a.y, b.y, yc}), bottom = std::max({a.y, b.y, yc});
        made.boxes.push_back({{a.x, top, b.x, bottom}, c == 0 ? col(accent, 30) : col(k_teal, 20), 0});
      }
    }
    curves[1].color = col(k_teal);
    curves[1].width = 1.5f;
    curves[0].color = col(accent);
    curves[0].width = 2;
    made.strokes.push_back(std::move(curves[1]));
    made.strokes.push_back(std::move(curves[0]));
    pic = &made;
  }
  space::paint_picture(*pic);
  // The live position.
  const dsp::tap::FxTap* tap = tap_of(ctx);
  if (is_live(ctx) && tap != nullptr) {
    float ph = tap->bin(0);
    // Wraps the phase into 0 to 1, negative values too.
    ph -= std::floor(ph);
    // The graph shows two cycles, so one phase turn covers its left half: phase 0.5 sits at a
    // quarter of the width.
    const float x = P.left + ph * 0.5f * P.width();
    for (int c : {0, 1}) {
      const ImVec2 dot(x, y_of(chorus_delay(delay, depth, c, ph)));
      p->AddCircleFilled(dot, 4.5f, col(k_box));
      p->AddCircle(dot, 4.5f, col(c == 0 ? accent : k_teal), 0, 2);
    }
  }
  const CaptionChip chips[] = {{"LEFT", accent}, {"RIGHT", k_teal}};
  section_title(M, "DELAY TIME", chips, chorus_value_text(rate, depth, feedback), k_value);
  graph_frame(p, M);
  static constexpr std::pair<const char*, const char*> k_knobs[] = {{"rate_hz", "RATE"},
                                                                    {"depth_ms", "DEPTH"},
                                                                    {"delay_ms", "DELAY"},
                                                                    {"feedback", "FEEDBACK"},
                                                                    {"mix", "MIX"}};
  knob_row(ctx, first_knob_row(f), k_knobs, accent, f.knob_size);
}

}  // namespace app::inspector::panels
