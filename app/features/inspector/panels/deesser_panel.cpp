// The de-esser's panel: the input and output spectra with the frequency line to drag (the band
// above it is watched), a meter of the band's level with the threshold, the gain-reduction
// badge and three knobs.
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

constexpr Color k_pink = theme::rgb(0xd9, 0x8a, 0xc0);
constexpr Color k_threshold = theme::rgb(0xe3, 0xa5, 0x45);

// The frequency line, dragged sideways along S's logarithmic axis from 200 Hz to 22 kHz.
DragMapping knob_menu_8(Rect S) {
  // Adds the pointer's sideways travel since the press to the position of s, then inverts
  // deesser_line_x, so the line keeps its offset from the pointer. The factor 110 is 22000 / 200.
  // On a plot 400 points wide, dragging 200 points right from 200 Hz gives 200 × √110, about 2098
  // Hz. S is captured by value because the mapping outlives this call.
  return [S](double s, Vec2 press, Vec2 now, bool) {
    const double x = deesser_line_x(S, s) + (now.x - press.x);
    return 200 * std::pow(110.0, (x - S.left) / S.width());
  };
}

}  // namespace

float deesser_line_x(Rect S, double freq) noexcept {
  // 200 Hz lands on S's left edge and 22 kHz on its right. Raising freq to at least 1 keeps the
  // logarithm finite for zero or negative input; anything below 200 Hz still falls left of S.
  return S.left + S.width() * static_cast<float>(std::log(std::max(freq, 1.0) / 200) / std::log(110.0));
}

std::string deesser_label(double freq) { return "SIBILANCE ABOVE " + upper(kit::fmt_hz(freq)); }

float deesser_meter_y(Rect bar, double level_db) noexcept {
  // Maps −72 … 0 dB to the bar's bottom … top and clamps beyond that: −36 dB sits at half height.
  return bar.bottom - static_cast<float>(std::clamp((level_db + 72) / 72, 0.0, 1.0)) * bar.height();
}

float deesser_threshold_text_y(Rect label, Rect value, float yt) noexcept {
  // The comparisons are strict, so rectangles that merely touch do not count as meeting.
  const bool meets = value.left < label.right && label.left < value.right && value.top < label.bottom &&
                     label.top < value.bottom;
  return meets ? yt + 7 : yt - 7;
}

// Paints back to front: band shading, spectra, meter, frequency line, captions, then the frame and
// the badge. The badge and knobs are drawn with or without a tap; spectra and meter need one.
void deesser_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& st) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = accent_of(ctx, k_pink);
  const PanelLayout f = panel_frame(rect, 1);
  const Rect A = f.graph;
  const Rect C{A.right - 34, A.top, A.right, A.bottom};
  const Rect S{A.left, A.top, A.right - 42, A.bottom};
  const double freq = param_value(ctx, "freq");
  const double threshold = param_value(ctx, "threshold_db");
  const double amount = param_value(ctx, "amount_db");
  const dsp::tap::FxTap* tap = tap_of(ctx);

  graph_fill(p, S);
  // The clip stays one point inside S so that the spectra leave the border free. It has to be
  // popped before the frame is drawn, or the frame would be cut off.
  p->PushClipRect(ImVec2(S.left + 1, S.top + 1), ImVec2(S.right - 1, S.bottom - 1), true);
  // These limits must agree with the 200 and 110 in deesser_line_x, otherwise the line would stand
  // at a different frequency than the spectra beneath it.
  const FreqAxis axis{S.left, S.right, 200, 22000};
  freq_axis(p, S, axis);
  const float xf = deesser_line_x(S, freq);
  p->AddRectFilled(ImVec2(xf, S.top), ImVec2(S.right, S.bottom), col(accent, 17));
  // The caption of the watched band: right of the line where it fits, else left of it.
  const std::string label = deesser_label(freq);
  // Called without a draw list, just to learn the caption's width before its side is chosen.
  const float lw = pw::caps(nullptr, pw::k_left_center, label, accent, {0, 0}).width();
  // Needs an 18 point gap before the text and 6 points left after it. With S.right at 400 and a
  // caption 120 wide, it goes right while xf is below 256.
  const bool label_right = xf + 18 + lw < S.right - 6;
  const Vec2 label_at{label_right ? xf + 18 : xf - 8, S.top + 10};
  const pw::Align label_align = label_right ? pw::k_left_center : pw::k_right_center;
  float reduction = 0;
  if (tap != nullptr) {
    const std::size_t n = static_cast<std::size_t>(std::clamp(std::floor(S.width() / 2), 64.0f, 560.0f));
    // A long frame counts as 0.1 s at most.
    const double dt = std::min(static_cast<double>(ImGui::GetIO().DeltaTime), 0.1);
    struct Look {
      std::size_t ring;
      Color color;
      int fill, line;
    };
    // Ring 2 is painted first and ring 3 over it. Each has its own SpectrumView in the panel
    // state, at index ring − 2, so no entry here may go below 2.
    for (const Look& look : {Look{2, k_in, 40, 127}, Look{3, k_teal, 51, 229}}) {
      if (tap->ring_count() <= look.ring) continue;
      SpectrumView& view = st.spectrum(look.ring - 2);
      // The view is updated before the audibility test, so it keeps following the signal in frames
      // where nothing is drawn.
      spectrum_curve(view, tap->ring(look.ring), n, tap->sample_rate(), dt, 4.5, axis);
      if (!spectrum_audible(view)) continue;
      const std::vector<Vec2> pts = spectrum_points(view.curve, S, -84, -6);
      fill_under(p, pts, S.bottom, col(look.color, look.fill), col(look.color, 5));
      polyline(p, pts, col(look.color, look.line), 1.2f);
    }
    // The band's level against the threshold.
    const Rect bar{xf + 6, S.top + 22, xf + 12, S.bottom - 16};
    p->AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom),
                     ::app::widgets::unmultiplied(34, 37, 41, 204), 2);
    const double level = tap->bin(1);
    // The level bar appears just while live, and turns opaque once the level is strictly above the
    // threshold.
    if (kit::is_live(ctx))
      p->AddRectFilled(ImVec2(bar.left, deesser_meter_y(bar, level)), ImVec2(bar.right, bar.bottom),
                       col(accent, level > threshold ? 255 : 114), 2);
    const float yt = deesser_meter_y(bar, threshold);
    p->AddLine(ImVec2(xf + 3, yt), ImVec2(xf + 58, yt), col(k_threshold), 1.5f);
    // Above its line, unless a threshold near the top would run it into the band's caption.
    const std::string value = kit::show(units::k_db, threshold);
    // Both texts are measured first, the value at its preferred place 7 points above the threshold
    // line. If that meets the caption, it moves to 7 points below.
    const float ty = deesser_threshold_text_y(
        pw::caps(nullptr, label_align, label, accent, label_at),
        pw::paint_text(nullptr, pw::k_left_center, value, k_threshold, {xf + 18, yt - 7}, 9), yt);
    pw::paint_text(p, pw::k_left_center, value, k_threshold, {xf + 18, ty}, 9);
    reduction = std::max(tap->bin(0), 0.0f);
  }
  // The frequency line to drag along the logarithmic axis.
  const Control line = sense_control("grab", ctx.device.id, "freq", {xf - 6, S.top, xf + 6, S.bottom});
  // The line edits the same parameter as the FREQUENCY knob. xf was computed earlier in this call,
  // so a drag shows in the next frame.
  knob_response(ctx, line, "freq", knob_menu_8(S));
  const bool hot = line.hovered || line.held;
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  p->AddLine(ImVec2(xf, S.top), ImVec2(xf, S.bottom), hot ? IM_COL32(255, 255, 255, 255) : col(accent),
             hot ? 2.0f : 1.5f);
  pw::caps(p, label_align, label, accent, label_at);
  pw::caps(p, pw::k_left_center, "SPECTRUM", k_caption, {S.left + 8, S.top + 10});
  p->PopClipRect();
  graph_frame(p, S);
  // The badge's last argument is at least 6: an amount of 3 dB passes 6, one of 12 dB passes 12.
  paint_gr_badge(C, reduction, static_cast<float>(std::max(amount, 6.0)));
  static constexpr std::pair<const char*, const char*> k_knobs[] = {
      {"freq", "FREQUENCY"}, {"threshold_db", "THRESHOLD"}, {"amount_db", "REDUCTION"}};
  knob_row(ctx, first_knob_row(f), k_knobs, accent, f.knob_size);
}

}  // namespace app::inspector::panels
