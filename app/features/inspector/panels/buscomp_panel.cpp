/*
 * Draws the bus compressor's panel for one frame and turns pointer input into parameter edits. Two
 * pure helpers carry the arithmetic: one maps a stored value to the closest picker step, the other
 * places a threshold in dB on the meter's scale. The panel function runs top to bottom, and later
 * parts depend on rectangles worked out by earlier ones: the threshold line needs the meter's
 * rectangle, and each picker starts where the previous one ended. Values are read from the
 * parameters again on each draw, so no state is kept here between frames.
 */
#include "app/features/inspector/panels/buscomp_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/meters.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/features/inspector/sidechain/sidechain_key.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"

namespace app::inspector::panels {

namespace {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;

constexpr Color k_bus_blue = theme::rgb(0x5b, 0x8d, 0xef);
// The pickers use their selected index into these arrays, so the order must match the label arrays
// in the panel function.
constexpr double k_bus_ratios[] = {2, 4, 10};
constexpr double k_bus_attacks[] = {0.1, 0.3, 1, 3, 10, 30};
constexpr double k_bus_releases[] = {0.1, 0.3, 0.6, 1.2};

}  // namespace

// Compares distances by logarithm, so the border between two steps is their geometric mean:
// between 2 and 4 it is about 2.83, and 2.9 gives 4 although 2 is closer by subtraction. The floor
// of 1e-6 keeps zero and negative values out of the logarithm; the steps themselves must be
// positive. A tie keeps the earlier step, and an empty span gives 0.
std::size_t nearest_ratio_step(std::span<const double> steps, double value) noexcept {
  const double v = std::max(value, 1e-6);
  std::size_t best = 0;
  for (std::size_t i = 1; i < steps.size(); ++i)
    if (std::fabs(std::log(v / steps[i])) < std::fabs(std::log(v / steps[best]))) best = i;
  return best;
}

// The scale runs from -48 dB at `bottom` to +6 dB at 21 points below `top`. With top 0 and bottom
// 129 the height is 108, so -21 dB lies halfway, at y = 75. Values outside the range are not
// clamped and land outside the scale.
float bus_threshold_y(float top, float bottom, double threshold_db) noexcept {
  const float h = bottom - (top + 21);
  return bottom - h * static_cast<float>((threshold_db + 48) / 54);
}

void bus_compressor_panel(const FxFrame& f) {
  const PanelCtx& ctx = f.ctx;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color A = ctx.device.bypass ? kit::k_caption : k_bus_blue;
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  const bool keyed = ctx.device.sidechain.has_value();
  // 1-5. Frame, meter and history.
  const PanelLayout fr = panel_frame(f.rect, 1);
  const Rect P = fr.graph;
  const MeterColumns m = split_meter_area({P.left, P.top, P.right, P.bottom - 30}, fr.wide);
  const Rect M = paint_level_meter(m.middle, "GAIN REDUCTION", kit::is_live(ctx), keyed ? "KEYED" : nullptr,
                                   kit::k_key, tap ? tap->bin(0) : 0.0f, 12);
  dynamics_meters(M, tap, keyed, -48);
  // 6. The threshold line, dragged up and down over the meter's scale.
  const double T = param_value(ctx, "threshold_db");
  const float y = bus_threshold_y(M.top, M.bottom, T);
  // Must equal the height used in `bus_threshold_y`, or the line would drift away from the pointer
  // during a drag.
  const float scale_h = M.bottom - (M.top + 21);
  const Control line = sense_control("grab", ctx.device.id, "bus_thr", {M.left, y - 6, M.right, y + 6});
  // Works from the press position, not from the last frame, and moving down lowers the threshold.
  // At a scale height of 108, 10 points down take off 5 dB, or 1.25 dB with Shift. The lower bound
  // of 1 avoids dividing by zero when the meter has collapsed.
  knob_response(ctx, line, "threshold_db", [scale_h](double s, Vec2 press, Vec2 now, bool shift) {
    return s - (shift ? 0.25 : 1.0) * (now.y - press.y) / std::max(scale_h, 1.0f) * 54;
  });
  const bool hot = line.hovered || line.held;
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  // Keeps the dashes and the value text inside the meter's border when the threshold lies near or
  // beyond an end of the scale.
  p->PushClipRect(ImVec2(M.left + 1, M.top + 1), ImVec2(M.right - 1, M.bottom - 1), true);
  const float dash_y = hot ? y : kit::hairline_at(y);  // a 1-point dash on one pixel row
  for (float x = M.left; x < M.right; x += 7)
    p->AddLine(ImVec2(x, dash_y), ImVec2(std::min(x + 4, M.right), dash_y), kit::col(A, hot ? 255 : 204),
               hot ? 1.5f : 1.0f);
  pw::paint_text(p, pw::k_left_center, kit::show(units::k_db, T), A, {M.left + 8, y - 7}, 9,
                 theme::Face::mono);
  p->PopClipRect();
  // 7-8. The knobs beside the meter.
  param_knob(ctx, "threshold_db", "THRESHOLD", A, nullptr, m.left.center().x, m.left.center().y - 14,
             m.meter_size);
  param_knob(ctx, "makeup_db", "MAKE-UP", A, nullptr, m.right.center().x, m.right.center().y - 14,
             m.meter_size);
  pw::caps(p, pw::k_center, "HOW MUCH", kit::k_caption, {m.left.center().x, m.left.top + 12});
  pw::caps(p, pw::k_center, "LEVEL OUT", kit::k_caption, {m.right.center().x, m.right.top + 12});
  // 9-10. The key and the fields at the right of the bottom strip.
  const float x1 = P.right, sb = P.bottom - 22, sm = P.bottom - 11;
  sidechain::sidechain_key(ctx, {P.left, sb, x1 - (fr.wide ? 120.0f : 196.0f), P.bottom}, false);
  // The SC HPF field ends here: at the panel's edge in the wide layout, left of the MIX caption in
  // the narrow one, where mix has a field instead of a knob.
  float hpf_right = x1;
  if (!fr.wide) {
    Rect mix{x1 - 52, sb, x1, P.bottom};
    param_field(ctx, mix, "mix", "", units::k_percent);
    const Rect cap = pw::caps(p, pw::k_right_center, "MIX", kit::k_caption, {x1 - 52 - 5, sm});
    hpf_right = cap.left - 10;
  }
  Rect hpf{hpf_right - 56, sb, hpf_right, P.bottom};
  param_field(ctx, hpf, "sc_hpf_hz", "", units::k_hz);
  pw::caps(p, pw::k_right_center, "SC HPF", kit::k_caption, {hpf_right - 56 - (fr.wide ? 6.0f : 5.0f), sm});
  // 11. The stepped pickers.
  const float u = fr.wide ? 34 : 26, g = fr.wide ? 16 : 10, top = fr.knobs.top + 8 + fr.knob_size / 2 - 9;
  // Returns the clicked index, empty without a click, together with the rectangle, whose right
  // edge places the next picker.
  const auto picker = [&](const char* salt, float left, float width, std::span<const std::string> labels,
                          std::size_t selected, const char* caption) {
    const Rect r{left, top, left + width, top + 22};
    // The device id in the widget id keeps the pickers of two such devices apart.
    const auto k = kit::segment_picker(fmt::format("{}\x1f{}", salt, ctx.device.id), r, labels, selected, A);
    pw::caps(p, pw::k_center, caption, theme::k_text_dim, {r.center().x, r.bottom + 12});
    return std::make_pair(k, r);
  };
  static const std::string k_ratio_labels[] = {"2", "4", "10"};
  static const std::string k_attack_labels[] = {".1", ".3", "1", "3", "10", "30"};
  // "Auto" is index 4 and has no entry in `k_bus_releases`.
  static const std::string k_release_labels[] = {".1", ".3", ".6", "1.2", "Auto"};
  const auto [ratio, rr] = picker("bus_ratio", fr.knobs.left + 10, 3 * u, k_ratio_labels,
                                  nearest_ratio_step(k_bus_ratios, param_value(ctx, "ratio")), "RATIO");
  if (ratio) send_edits(f, {{"ratio", k_bus_ratios[*ratio]}});
  const auto [attack, ar] =
      picker("bus_att", rr.right + g, 6 * u, k_attack_labels,
             nearest_ratio_step(k_bus_attacks, param_value(ctx, "attack_ms")), "ATTACK ms");
  if (attack) send_edits(f, {{"attack_ms", k_bus_attacks[*attack]}});
  const bool automatic = param_value(ctx, "auto_release") > 0.5;
  const auto [release, lr] =
      picker("bus_rel", ar.right + g, 5 * u + 14, k_release_labels,
             automatic ? 4 : nearest_ratio_step(k_bus_releases, param_value(ctx, "release_s")), "RELEASE s");
  if (release)
    send_edits(f, *release == 4
                      ? dsp::ParamMap{{"auto_release", 1}}
                      : dsp::ParamMap{{"auto_release", 0}, {"release_s", k_bus_releases[*release]}});
  // 12. The mix knob in the wide layout.
  if (fr.wide) {
    static constexpr std::pair<const char*, const char*> k_mix[] = {{"mix", "MIX"}};
    knob_row(ctx, {lr.right + 6, fr.knobs.top + 8, fr.knobs.right - 4, fr.knobs.top + 8 + fr.row_height},
             k_mix, A, fr.knob_size);
  }
}

}  // namespace app::inspector::panels
