/*
 * Draws one frame of the rider device's panel. Three parameters and the device's tap are read once
 * at the top, and the scope, value column and knob row are then painted from those readings. The
 * level plot, its grid, the gate shading and the draggable lines share one dB-to-pixel mapping
 * from -66 to 0 dB, so they stay aligned. Drags, knobs and the toggle go through the panel kit's
 * parameter controls, and the write button sends an action for the track. The free functions at
 * the top are pure and hold the mapping and the number formats.
 */
#include "app/features/inspector/panels/rider_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/meters.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/vocal_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/widgets/value_controls.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"
#include "ui/actions/value_texts.h"

namespace app::inspector::panels {

namespace {
namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
constexpr Color k_rider_green = theme::rgb(0x58, 0xb9, 0x8a);
// The level plot's numbers take this much of the scope's right edge.
constexpr float k_rider_scale_width = 26;
}  // namespace

// The fraction of the 66 dB span is measured up from the bottom because screen y grows downwards.
// On a plot from 0 to 66 each decibel is one pixel, so -18 dB gives 48/66 of the height and lands
// at y = 18. The 66 here must match the range given to paint_db_grid and the divisor of per_db in
// draw.
float rider_level_y(float top, float bottom, double db) noexcept {
  return bottom - static_cast<float>(std::clamp((db + 66) / 66, 0.0, 1.0)) * (bottom - top);
}

// Rounding comes before the zero test, so -0.4 becomes negative zero, compares equal to 0 and
// prints "0" instead of "-0".
std::string rider_mark_text(double db) {
  const double r = std::round(db);
  return r == 0 ? std::string("0") : fmt::format("{:+.0f}", r);
}

// Small values get a fixed text, since 0.04 or -0.04 would otherwise print as "+0.0" or "-0.0" and
// flicker between signs.
std::string rider_gain_text(double db) {
  return std::fabs(db) < 0.05 ? std::string("0.0 dB") : fmt::format("{:+.1f} dB", db);
}

std::string target_level_text(double db) { return vocal_rhythm::target_level_text(db); }

// Painting order matters, as later shapes cover earlier ones: grid, gate shading, traces, range
// marks, then the two draggable lines. Everything from PushClipRect to PopClipRect is cut to the
// inside of the scope; the header and frame are drawn after the pop.
void RiderPanel::draw(const FxFrame& f) {
  const PanelCtx& ctx = f.ctx;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool bypass = ctx.device.bypass, playing = kit::is_live(ctx);
  const Color A = bypass ? kit::k_caption : kit::k_amber, RC = bypass ? kit::k_caption : k_rider_green;
  const ScopeLayout l = scope_layout(f.rect, 170);
  const double target = param_value(ctx, "target_db");
  const double range = param_value(ctx, "range_db");
  const double gate = param_value(ctx, "gate_db");
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  const std::size_t N = l.wide ? 480 : 300;
  // Rings 0, 1 and 2 are input level, output level and ride. With no tap or fewer rings the
  // buffers are neither refilled nor drawn, while grid, marks and lines still appear.
  const bool traced = tap != nullptr && tap->ring_count() >= 3;
  if (traced) {
    dsp::tap::read_ring_into(tap->ring(0), N, in_);
    dsp::tap::read_ring_into(tap->ring(1), N, out_);
    dsp::tap::read_ring_into(tap->ring(2), N, ride_);
  }
  // Bin 0 is the ride in dB and bin 1 a flag above 0.5 for holding. A stopped transport shows no
  // gain; playing without a tap counts as holding.
  const double gain = playing && tap ? tap->bin(0) : 0.0;
  const bool holding = playing && (tap == nullptr || tap->bin(1) > 0.5f);
  // The scope.
  const Rect S = l.scope;
  kit::graph_fill(p, S);
  p->PushClipRect(ImVec2(S.left + 1, S.top + 1), ImVec2(S.right - 1, S.bottom - 1), true);
  kit::graph_header_rule(p, S);
  // The ride strip takes 34% of the height below the 21-pixel header, but at least 40 pixels. With
  // 200 pixels below the header it gets 68 and the level plot the rest.
  const float split = S.bottom - std::max((S.bottom - (S.top + 21)) * 0.34f, 40.0f);
  // The strip's rule on one pixel row wherever the split falls.
  const float rule = kit::hairline_at(split - 1);
  p->AddLine(ImVec2(S.left, rule), ImVec2(S.right, rule), kit::col(kit::k_grid));
  const float pt = S.top + 21, P = split - 1;
  paint_db_grid({S.left, pt, S.right, P}, -66, 0, 12);
  const float gy = rider_level_y(pt, P, gate);
  // The shaded part lies under the gate. A gate at or below -66 dB maps to P itself, so there is
  // nothing to shade.
  if (gy < P) p->AddRectFilled(ImVec2(S.left, gy), ImVec2(S.right, P), IM_COL32(0, 0, 0, 70));
  // The traces end where the numbers at the right edge begin.
  const auto x_of = [&](std::size_t i, std::size_t n) {
    // Points are spread so that the last one reaches the end: with 300 usable pixels, index 0 sits
    // at 0 and index n - 1 at 300. Taking n as at least 2 avoids a division by zero for a single
    // point.
    return S.left + static_cast<float>(i) / static_cast<float>(std::max<std::size_t>(n, 2) - 1) *
                        (S.width() - k_rider_scale_width);
  };
  const float mid = (split + S.bottom) / 2;
  // The 15% headroom keeps the range marks off the strip's edges, and the floor of 3 dB avoids
  // dividing by zero at range 0. For a range of 6 the scale is 6.9, so +6 dB in a 68-pixel strip
  // sits about 27 pixels above the middle.
  const double scale = std::max(range, 3.0) * 1.15;
  const auto ride_y = [&](double g) {
    return mid - static_cast<float>(std::clamp(g / scale, -1.0, 1.0)) * (S.bottom - split) * 0.46f;
  };
  if (traced) {
    // Rings 0 and 1 hold linear amplitudes, so they are turned into decibels here; 0.125 is about
    // -18 dB. The floor of 1e-7 (-140 dB) keeps log10 away from zero and is clamped to the plot's
    // bottom. Ring 2 is already in dB and skips this.
    const auto levels = [&](const std::vector<float>& t) {
      std::vector<Vec2> pts;
      for (std::size_t i = 0; i < t.size(); ++i)
        pts.push_back({x_of(i, t.size()), rider_level_y(pt, P, 20 * std::log10(std::max(t[i], 1e-7f)))});
      return pts;
    };
    const std::vector<Vec2> in = levels(in_), out = levels(out_);
    kit::fill_under(p, in, P, IM_COL32(0x6f, 0x78, 0x86, 76), IM_COL32(0x6f, 0x78, 0x86, 15));
    kit::polyline(p, in, IM_COL32(0x6f, 0x78, 0x86, 178), 1);
    kit::polyline(p, out, kit::col(kit::k_teal), 1.6f);
    // The centre line repeats the x of each ride point, so both outlines passed to fill_between
    // match point for point.
    std::vector<Vec2> ride, centre;
    for (std::size_t i = 0; i < ride_.size(); ++i) {
      ride.push_back({x_of(i, ride_.size()), ride_y(ride_[i])});
      centre.push_back({ride.back().x, mid});
    }
    kit::fill_between(p, ride, centre, kit::col(RC, 71));
    kit::polyline(p, ride, kit::col(RC), 1.8f);
  }
  // Each mark's number ends its own line: above the line, the +range mark would sit on the
  // split under the level plot's lowest number.
  for (double v : {-range, 0.0, range}) {
    // At range 0 the three marks fall on the same row, and the colour test makes them look like
    // the zero line.
    const float y = kit::hairline_at(ride_y(v));
    p->AddLine(ImVec2(S.left, y), ImVec2(S.right - k_rider_scale_width, y),
               kit::col(v == 0 || range == 0 ? kit::k_zero : kit::k_grid_dim));
    pw::paint_text(p, pw::k_right_center, rider_mark_text(v), kit::k_caption, {S.right - 4, y}, 8,
                   theme::Face::mono);
  }
  pw::caps(p, pw::k_left_center, "RIDE", Color{RC.r, RC.g, RC.b, 229}, {S.left + 8, split + 9});
  // The target and gate lines, dragged on the level plot.
  const float per_db = (P - pt) / 66;
  struct Line {
    const char* key;
    const char* caption;
    double value;
    Color colour;
    bool dashed;
  };
  for (const Line& ln :
       {Line{"target_db", "TARGET", target, A, false}, Line{"gate_db", "GATE", gate, kit::k_caption, true}}) {
    const float y = rider_level_y(pt, P, ln.value);
    const Control c = sense_control("rline", ctx.device.id, ln.key, {S.left, y - 6, S.right, y + 6});
    // Pixels moved since the press are divided by pixels per decibel, and moving down lowers the
    // value. At 2 pixels per dB, 10 pixels down is -5 dB, or -1.25 dB with Shift. The floor under
    // per_db guards against a plot squeezed flat.
    knob_response(ctx, c, ln.key, [per_db](double start, Vec2 press, Vec2 now, bool shift) {
      return start - (shift ? 0.25 : 1.0) * (now.y - press.y) / std::max(per_db, 0.01f);
    });
    const bool hot = c.hovered || c.held;
    if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    const ImU32 lc = hot ? IM_COL32(255, 255, 255, 255) : kit::col(ln.colour);
    const float w = hot ? 2.0f : ln.dashed ? 1.0f : 1.6f;
    // The lines stop short of the level numbers at the right edge, which they would strike.
    const float end = S.right - k_rider_scale_width;
    if (ln.dashed) {
      // At rest the 1-point dashes lie on one pixel row.
      const float dy = hot ? y : kit::hairline_at(y);
      for (float x = S.left; x < end; x += 7)
        p->AddLine(ImVec2(x, dy), ImVec2(std::min(x + 4, end), dy), lc, w);
    } else {
      p->AddLine(ImVec2(S.left, y), ImVec2(end, y), lc, w);
    }
    pw::caps(p, pw::k_left_center, vocal_rhythm::level_line_caption(ln.caption, ln.value), ln.colour,
             {S.left + 8, y - 8});
  }
  p->PopClipRect();
  const LegendEntry2 legend[] = {{"IN", kit::k_in}, {"OUT", kit::k_teal}, {"RIDE", RC}};
  scope_header(S, "LEVEL \u00b7 RIDE", "LEVEL", legend);
  kit::graph_frame(p, S);
  // The value column.
  const Rect Cc = l.column;
  // The knob gets what remains after the 62-pixel footer and 60 pixels for its texts: a 250-pixel
  // column leaves 128, still capped by hero_size and never under 36.
  const float size = std::max(std::min(l.hero_size, (Cc.bottom - 62 - Cc.top) - 60), 36.0f);
  hero_knob(ctx, {Cc.left, Cc.top, Cc.right, Cc.bottom - 62}, "target_db", size, "TARGET LEVEL", A,
            [](double v) { return target_level_text(v); });
  pw::caps(p, pw::k_left_center, holding ? "HOLDING \u00b7 NO VOICE" : "RIDING", kit::k_caption,
           {Cc.left + 12, Cc.bottom - 50});
  pw::paint_text(p, pw::k_right_center, rider_gain_text(gain), std::fabs(gain) > 0.05 ? RC : kit::k_value,
                 {Cc.right - 12, Cc.bottom - 50}, 11, theme::Face::mono);
  ::app::widgets::bipolar_bar(p, {Cc.left + 12, Cc.bottom - 38, Cc.right - 12, Cc.bottom - 28}, RC, RC,
                              std::clamp(gain / std::max(range, 1.0), -1.0, 1.0));
  // The panel does not touch the automation itself; it sends the track and device ids and leaves
  // the work to the receiver of "rider_write".
  if (choice_pill(
          "rider_write\x1f" + ctx.device.id, {Cc.left + 12, Cc.bottom - 26, Cc.right - 12, Cc.bottom - 6},
          "Write to volume lane", false, A,
          "Render the rides into this track's volume automation and bypass the rider (one undo step)"))
    f.ctx.sink.send("rider_write", {{"target", ctx.track}, {"plugin", ctx.device.id}});
  // The knob section.
  const Rect K = l.knobs;
  const float k = l.knob_size, e = K.top + 8 + k / 2;
  const float tr = K.left + 10 + (l.wide ? 110.0f : 86.0f);
  param_toggle(ctx, {K.left + 10, e - 10, tr, e + 12}, "voice_only", "IGNORE LOWS", A);
  // The knobs start right of the toggle, between 26% and 50% of the width, and share the rest in
  // quarters. With a narrow 500-pixel section the toggle ends at 96, so t rises from 0.208 to
  // 0.26, a is 130 and d is 92.5.
  const float W = K.width(), t = std::clamp((tr + 8 - K.left) / W, 0.26f, 0.5f), a = K.left + t * W,
              d = (1 - t) * W / 4;
  static constexpr std::pair<const char*, const char*> k_knobs[] = {
      {"range_db", "RANGE"}, {"speed_ms", "SPEED"}, {"gate_db", "GATE"}, {"output_db", "OUTPUT"}};
  // "gate_db" is the same parameter as the GATE line on the scope, so either control moves both.
  for (int i = 0; i < 4; ++i)
    param_knob(ctx, k_knobs[i].first, k_knobs[i].second, A, nullptr, a + (static_cast<float>(i) + 0.5f) * d,
               e + 2, k);
  pw::caps(p, pw::k_left_center, "NO LATENCY", kit::k_caption, {K.left + 10, K.bottom - 10});
}

}  // namespace app::inspector::panels
