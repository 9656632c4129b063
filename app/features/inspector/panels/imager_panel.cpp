// The stereo imager's panel: a vectorscope of the device's output (mid up, side across), the
// correlation meter, a width gauge, the bass-mono range and three knobs.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/features/inspector/inspector.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/value_controls.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

constexpr Color k_imager = theme::rgb(0x4f, 0xb3, 0xc8);
constexpr Color k_negative = theme::rgb(0xe0, 0x55, 0x45);
constexpr Color k_positive = theme::rgb(0x4c, 0xb8, 0x7c);
// One over the square root of two, the factor that turns left and right by 45 degrees without
// changing distances.
constexpr float k_root_half = 0.70710677f;
// The loops index both channel buffers up to this count, so the buffers must be read with the same
// number.
constexpr std::size_t k_points = 1536;

// The points of the scope as one shape: a small square per sample pair, older ones fainter.
void scope_cloud(ImDrawList* p, Vec2 c, float k, const std::vector<float>& L, const std::vector<float>& R,
                 Color accent) {
  // Each PrimRect writes 6 indices and 4 vertices into space reserved beforehand, so the
  // reservation must match the loop exactly. Skipping a point inside the loop would break that
  // match.
  p->PrimReserve(static_cast<int>(k_points * 6), static_cast<int>(k_points * 4));
  for (std::size_t i = 0; i < k_points; ++i) {
    const Vec2 q = scope_point(c, k, L[i], R[i]);
    // Opacity climbs with the index, from 38 for the oldest pair to 191 for the newest, which
    // gives the cloud its fading trail.
    const int a =
        std::min(255, static_cast<int>(std::floor(255 * (0.6 * static_cast<double>(i) / k_points + 0.15))));
    p->PrimRect(ImVec2(q.x - 0.8f, q.y - 0.8f), ImVec2(q.x + 0.8f, q.y + 0.8f), col(accent, a));
  }
}

}  // namespace

Vec2 scope_point(Vec2 c, float k, float left, float right) noexcept {
  // Equal channels cancel in x and move straight up, since screen y grows downward. Opposite
  // channels lie on the horizontal axis, and a signal in the left channel alone runs toward the
  // upper left when positive.
  return {c.x - k * k_root_half * (left - right), c.y - k * k_root_half * (left + right)};
}

// Rises at once to a louder peak and otherwise closes 5 % of the gap per call, so 1.0 held against
// 0.5 becomes 0.975. The fall therefore depends on how often the panel is drawn. The result is
// never below the peak passed in.
float held_peak(float held, float peak) noexcept { return held < peak ? peak : held + (peak - held) * 0.05f; }

std::string imager_width_text(double side_db, double width) {
  // The panel starts from -120 when there is no reading, so the text falls back to the width
  // setting, where 1.25 shows as "125 %".
  if (side_db > -90) return fmt::format("side {:+.1f} dB vs mid", side_db);
  return fmt::format("{:.0f} %", width * 100);
}

std::string imager_correlation_text(bool playing, double correlation) {
  return playing ? fmt::format("{:+.2f}", correlation) : std::string("\u2014");
}

float mono_below_fraction(double mono_below) noexcept {
  // A logarithmic scale from 20 Hz at 0 to 20 kHz at 1, so 200 Hz lands at one third. The floor of
  // 1 keeps zero out of the logarithm, and values under 20 clamp to 0.
  return static_cast<float>(
      std::clamp(std::log(std::max(mono_below, 1.0) / 20) / std::log(1000.0), 0.0, 1.0));
}

void imager_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& st) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = accent_of(ctx, k_imager);
  const PanelLayout f = panel_frame(rect, 1);
  const Rect M = f.graph;
  const double width = param_value(ctx, "width");
  const double mono_below = param_value(ctx, "mono_below");
  const dsp::tap::FxTap* tap = tap_of(ctx);
  // Requires the tap as well, so the code guarded by this flag may use the pointer without another
  // check.
  const bool live = is_live(ctx) && tap != nullptr;

  // 1-2. The scope square and its grid.
  const Rect S{M.left, M.top, M.left + std::min(M.height(), M.width() / 2), M.bottom};
  graph_fill(p, S);
  const float cx = (S.left + S.right) / 2, cy = (S.top + S.bottom) / 2;
  // The outer diamond's reach leaves 16 pixels for the letters around it; t is the half-size
  // diamond, and v is how far the diagonals go along each axis.
  const float o = std::min(S.width(), S.height()) * 0.5f - 16, t = o / 2, v = o * k_root_half;
  for (float d : {t, o}) {
    const ImVec2 diamond[] = {{cx, cy - d}, {cx + d, cy}, {cx, cy + d}, {cx - d, cy}};
    p->AddPolyline(diamond, 4, col(k_grid), ImDrawFlags_Closed, 1);
  }
  p->AddLine(ImVec2(hairline_at(cx), cy - o), ImVec2(hairline_at(cx), cy + o), col(k_grid));
  p->AddLine(ImVec2(cx - o, hairline_at(cy)), ImVec2(cx + o, hairline_at(cy)), col(k_grid_dim));
  // The two diagonals are the axes of the single channels: this one carries the left, the next the
  // right.
  p->AddLine(ImVec2(cx - v, cy - v), ImVec2(cx + v, cy + v), col(k_grid_dim));
  p->AddLine(ImVec2(cx + v, cy - v), ImVec2(cx - v, cy + v), col(k_grid_dim));
  pw::caps(p, pw::k_center, "L", k_value, {cx - v - 4, cy - v - 6});
  pw::caps(p, pw::k_center, "R", k_value, {cx + v + 4, cy - v - 6});
  // MID sits over the top corner; where the square is too small for it to clear the caption it
  // moves right of the caption's end.
  const float caption_end =
      pw::caps(nullptr, pw::k_left_center, "VECTORSCOPE", k_caption, {S.left + 8, 0}).right;
  const float mid_half = pw::caps(nullptr, pw::k_center, "MID", k_caption, {0, 0}).width() / 2;
  const float mid_y = cy - o - 8;
  // Both conditions must hold: the heights are within 12 pixels and MID would begin less than 8
  // pixels after the caption. A narrow but tall square keeps MID centred.
  const bool crowded = std::fabs(mid_y - (M.top + 10)) < 12 && cx - mid_half < caption_end + 8;
  pw::caps(p, pw::k_center, "MID", k_caption, {crowded ? caption_end + 8 + mid_half : cx, mid_y});

  // 3. The points.
  double correlation = 0, side_db = -120;
  // When this is skipped, the correlation stays at 0 and the side level at -120, so the meter
  // rests in the middle and the width text shows the setting.
  if (live && tap->ring_count() >= 2) {
    // The newest k_points pairs, oldest first; zeros in front while the rings hold fewer.
    thread_local std::vector<float> L, R;
    dsp::tap::read_ring_into(tap->ring(0), k_points, L);
    dsp::tap::read_ring_into(tap->ring(1), k_points, R);
    // Starting above zero keeps the held level from fading to nothing during silence.
    float peak = 0.0001f;
    for (std::size_t i = 0; i < k_points; ++i) peak = std::max({peak, std::fabs(L[i]), std::fabs(R[i])});
    // Kept in the panel's state between draws, which makes the zoom ease out after a loud moment
    // instead of jumping with every peak.
    st.held_level = held_peak(st.held_level, peak);
    // Scales the cloud to the held level. A pair with both channels at that level lands at 1.414 /
    // 1.5, about 94 % of the way to the outer diamond's corner, and as no sample exceeds the held
    // level, the points stay inside. The 0.001 floor limits the zoom on near silence.
    const float k = o / (std::max(st.held_level, 0.001f) * 1.5f);
    p->PushClipRect(ImVec2(S.left, S.top), ImVec2(S.right, S.bottom), true);
    scope_cloud(p, {cx, cy}, k, L, R, accent);
    p->PopClipRect();
    correlation = tap->bin(0);
    side_db = tap->bin(1);
  }

  // 4. The right column.
  const Rect C{S.right + 8, M.top, M.right, M.bottom};
  // From here on captions and frames are drawn over the cloud, so dense points cannot hide them.
  graph_fill(p, C);
  pw::caps(p, pw::k_left_center, "VECTORSCOPE", k_caption, {S.left + 8, M.top + 10});
  pw::caps(p, pw::k_left_center, "CORRELATION", k_caption, {C.left + 8, M.top + 10});
  graph_frame(p, S);
  graph_frame(p, C);
  // 5. Correlation: a bar from the middle toward -1 or +1.
  const Rect bar{C.left + 14, M.top + 24, C.right - 14, M.top + 38};
  const float mid = (bar.left + bar.right) / 2;
  ::app::widgets::bipolar_bar(p, bar, k_negative, k_positive, correlation);
  pw::paint_text(p, pw::k_left_center, "-1", k_caption, {bar.left, bar.bottom + 8}, 8.5f);
  pw::paint_text(p, pw::k_center, "0", k_caption, {mid, bar.bottom + 8}, 8.5f);
  pw::paint_text(p, pw::k_right_center, "+1", k_caption, {bar.right, bar.bottom + 8}, 8.5f);
  // While playing, a missing tap reads as a correlation of 0; the dash is for a stopped transport.
  const std::string readout = imager_correlation_text(is_live(ctx), correlation);
  // Zero takes the neutral colour, so the warning colour shows just for channels that work against
  // each other.
  pw::paint_text(p, pw::k_right_center, readout, correlation < 0 ? k_negative : theme::rgb(0xd9, 0xdc, 0xe1),
                 {C.right - 14, M.top + 10}, 10);
  note_text(readout);
  // 6. Width.
  const float wy = bar.bottom + 26;
  pw::caps(p, pw::k_left_center, "WIDTH", k_caption, {C.left + 8, wy});
  pw::paint_text(p, pw::k_right_center, imager_width_text(side_db, width), k_value, {C.right - 14, wy}, 9.5f);
  // 7. The width gauge: a half circle with the fan of the width.
  const float gx = mid, gy = std::max(M.bottom - 30, wy + 40);
  // The radius is bounded by the height left under the width text and by half the bar's width,
  // with 10 pixels as a minimum on short panels.
  const float gr = std::max(std::min(gy - wy - 16, bar.width() / 2), 10.0f);
  // With y pointing down, the angles from -pi to 0 trace the upper half of the circle.
  p->PathArcTo(ImVec2(gx, gy), gr, -3.14159265f, 0, 32);
  p->PathStroke(col(k_grid), 0, 1);
  // Marks at 45 degrees on either side of vertical, which is where the fan's edges fall at a width
  // of 1.
  for (float a : {-0.78539816f, 0.78539816f})
    p->AddLine(ImVec2(gx, gy), ImVec2(gx + gr * std::sin(a), gy - gr * std::cos(a)), col(k_grid));
  // Half the fan's angle: a width of 1 gives 45 degrees, and 2 or more gives 90, filling the half
  // circle.
  const float N = static_cast<float>(std::clamp(width / 2, 0.0, 1.0)) * 1.5707963f;
  // Below this angle, a width of about 0.013, the fan would collapse, so a single upright line
  // stands for mono.
  if (N > 0.01f) {
    p->PathLineTo(ImVec2(gx, gy));
    p->PathArcTo(ImVec2(gx, gy), gr, -1.5707963f - N, -1.5707963f + N, 24);
    p->PathFillConvex(col(accent, 56));
    // The path is built again because PathFillConvex clears it after filling.
    p->PathLineTo(ImVec2(gx, gy));
    p->PathArcTo(ImVec2(gx, gy), gr, -1.5707963f - N, -1.5707963f + N, 24);
    p->PathStroke(col(accent), ImDrawFlags_Closed, 1.5f);
  } else {
    p->AddLine(ImVec2(gx, gy), ImVec2(gx, gy - gr), col(accent), 2);
  }
  // 8. Bass mono.
  const Rect track{bar.left, M.bottom - 20, bar.right, M.bottom - 12};
  p->AddRectFilled(ImVec2(track.left, track.top), ImVec2(track.right, track.bottom), col(k_meter_track), 2);
  // Below 20 the range counts as off, matching the point where mono_below_fraction reaches 0.
  if (mono_below >= 20) {
    const float x = track.left + mono_below_fraction(mono_below) * track.width();
    p->AddRectFilled(ImVec2(track.left, track.top), ImVec2(x, track.bottom), col(k_amber), 2);
    pw::caps(p, pw::k_left_center, "MONO BELOW " + upper(kit::fmt_hz(mono_below)), k_amber,
             {x + 6, track.top - 7});
  } else {
    pw::caps(p, pw::k_left_center, "BASS MONO OFF", k_caption, {track.left, track.top - 7});
  }
  // 9. Knobs.
  const float W = f.knobs.width(), K = f.knob_size;
  // Slots stop growing at the knob size plus 60, which keeps the three together on wide panels.
  // With W = 600 and K = 48 a slot is 108, and the group starts 138 pixels in.
  const float slot = std::min(W / 3, K + 60);
  const float x0 = f.knobs.left + (W - slot * 3) / 2;
  const float ky = f.knobs.top + 8 + K / 2 + 2;
  param_knob(ctx, "width", "WIDTH", accent, nullptr, x0 + slot * 0.5f, ky, K);
  param_knob(ctx, "mono_below", "MONO BELOW", k_amber, &fmt_mono_below, x0 + slot * 1.5f, ky, K);
  param_knob(ctx, "output_db", "OUTPUT", accent, nullptr, x0 + slot * 2.5f, ky, K);
}

}  // namespace app::inspector::panels
