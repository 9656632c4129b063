/*
 * Lays out and paints the parts that vocal panels are built from, keeping no state of its own
 * between frames. A panel calls scope_layout first, because it paints the frames that the controls
 * then lie on, and passes the returned rectangles to the other functions. Both knobs take the same
 * path: sense_control reads the pointer, knob_response turns a drag into a value through a
 * mapping, and the returned value is painted, so arc and text agree within the frame.
 */
#include "app/features/inspector/panels/vocal_kit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/param_spec.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"

namespace app::inspector::panels {

namespace {
namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;

void vocal_well(ImDrawList* p, Rect r) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), kit::col(theme::rgb(0x20, 0x23, 0x27)),
                   4);
  // The 1 px outline lies inside the well, on its outermost pixels: stroked along their centres.
  p->PathRect(ImVec2(r.left + 0.5f, r.top + 0.5f), ImVec2(r.right - 0.5f, r.bottom - 0.5f), 4);
  p->PathStroke(kit::col(theme::k_line), ImDrawFlags_Closed, 1);
}
}  // namespace

// The knob section takes the full width at the bottom; the column and the scope share the space
// above it, 8 points apart. For 800 x 400 at the origin with c = 250, the knobs run from y 306 to
// 388, the column from x 538 to 788 and the scope from x 12 to 530.
ScopeLayout scope_layout(Rect r, float c) {
  ScopeLayout l;
  l.wide = r.width() >= 780;
  const float m = l.wide ? 12 : 8;
  l.knob_size = l.wide ? 40 : 30;
  l.hero_size = std::min(l.wide ? 112.0f : 64.0f, std::max(0.52f * c, 46.0f));
  const float L = r.left + m, R = r.right - m, B = r.bottom - m, T = r.top + m;
  l.knobs = {L, B - (l.knob_size + 42), R, B};
  const float X = l.wide ? R - c : R - 0.72f * c;
  l.column = {X, T, R, l.knobs.top - 8};
  l.scope = {L, T, X - 8, l.knobs.top - 8};
  ImDrawList* p = ImGui::GetWindowDrawList();
  vocal_well(p, l.knobs);
  vocal_well(p, l.column);
  return l;
}

void scope_header(Rect s, std::string_view long_title, std::string_view short_title,
                  std::span<const LegendEntry2> legend) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  // A caption's width counts the letter spacing after every character, the last one too.
  const auto width = [](std::string_view t) {
    return pw::caps(nullptr, pw::k_left_center, t, kit::k_caption, {0, 0}).width() + 0.9f;
  };
  float A = 0;
  for (const LegendEntry2& e : legend) A += width(e.text) + 18;
  const float C = s.width() - 16;
  // The legend stays only while more than 60 points are left beside it. In a scope 300 wide C is
  // 284, so a legend of 120 fits and leaves 164, enough for a title up to 154 wide.
  const bool with_legend = !legend.empty() && A + 60 < C;
  const float room = with_legend ? C - A : C;
  if (width(long_title) + 10 <= room)
    pw::caps(p, pw::k_left_center, long_title, kit::k_caption, {s.left + 8, s.top + 10});
  else if (width(short_title) + 10 <= room)
    pw::caps(p, pw::k_left_center, short_title, kit::k_caption, {s.left + 8, s.top + 10});
  if (!with_legend) return;
  float x = s.right - 8;
  // Painted leftwards from the right edge, so the first entry ends up rightmost. The step of 18
  // holds the swatch and its gaps and has to match the 18 added per entry to A.
  for (const LegendEntry2& e : legend) {
    const Rect cap = pw::caps(p, pw::k_right_center, e.text, kit::k_value, {x, s.top + 10});
    const float sx = cap.left - 7;
    p->AddRectFilled(ImVec2(sx - 4, s.top + 8.5f), ImVec2(sx + 4, s.top + 11.5f), kit::col(e.colour), 1);
    x = cap.left - 18;
  }
}

DragMapping vocal_knob_mapping(const dsp::ParamSpec& row) { return knob_mapping(row, 260, 1200); }

float hero_knob(const PanelCtx& ctx, Rect r, std::string_view key, float size, std::string_view label,
                Color colour, const Formatter& format) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float cx = r.center().x;
  pw::caps(p, pw::k_center, label, kit::k_caption, {cx, r.top + 10});
  const dsp::ParamSpec* row = units::find_row(ctx.device.type, key);
  double v = param_value(ctx, key);
  const Rect knob{cx - size / 2, r.top + 46, cx + size / 2, r.top + 46 + size};
  bool hot = false;
  if (row != nullptr) {
    const Control c = sense_control("hero", ctx.device.id, key, knob);
    v = std::clamp(knob_response(ctx, c, key, vocal_knob_mapping(*row)), row->min, row->max);
    // A knob already at its default makes no edit on a double-click; the tolerance absorbs
    // rounding in the stored value.
    if (c.double_clicked && std::fabs(stored_value(ctx.device, key) - row->default_value) > 1e-9)
      set_param(ctx, nlohmann::json{{std::string(key), row->default_value}});
    hot = c.hovered || c.held;
    // A range that crosses zero starts its arc at the position of 0, so the arc shows the sign.
    const float centre = row->min < 0 && row->max > 0 ? static_cast<float>(param::norm_of(*row, 0.0)) : 0.0f;
    kit::knob_draw(ctx.device.bypass ? kit::k_caption : colour, hot, cx, knob.center().y, size,
                   static_cast<float>(param::norm_of(*row, v)), centre);
    if (c.hovered && !c.held)
      ::app::widgets::tooltip(
          (std::string(row->help) + "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset")
              .c_str());
  }
  pw::paint_text(p, pw::k_center, format ? format(v) : units::knob_text(row ? row->unit : "", v),
                 ctx.device.bypass ? kit::k_caption : theme::k_text, {cx, r.top + 30},
                 size > 60 ? 18.0f : 14.0f, theme::Face::mono);
  return r.top + 46 + size;
}

void step_knob(const PanelCtx& ctx, std::string_view key, std::string_view label, float cx, float cy,
               float size, std::span<const double> steps, Color colour) {
  // Without steps there is nothing to index, and steps.size() - 1 would wrap round.
  if (steps.empty()) return;
  const dsp::ParamSpec* row = units::find_row(ctx.device.type, key);
  const Control c = sense_control("sknob", ctx.device.id, key,
                                  {cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2});
  const double lo = row ? row->min : -std::numeric_limits<double>::max();
  const double hi = row ? row->max : std::numeric_limits<double>::max();
  // Up goes to later (longer) steps: one step per 22 points, 60 with Shift.
  const double v = knob_response(
      ctx, c, key,
      [steps, lo, hi](double start, Vec2 press, Vec2 now, bool shift) {
        // y grows downwards, so the move is subtracted. From index 3, 50 points up give 3 + 50 /
        // 22 = 5.27, step 5; with Shift 3 + 50 / 60 = 3.83, step 4.
        const double at =
            static_cast<double>(nearest_stop(steps, start)) - (now.y - press.y) / (shift ? 60.0 : 22.0);
        const auto i =
            static_cast<std::size_t>(std::clamp(std::round(at), 0.0, static_cast<double>(steps.size() - 1)));
        return std::clamp(steps[i], lo, hi);
      },
      nullptr, DragSnap::exact);
  // The value may lie between steps, for instance after the clamp to the row's range, so the
  // nearest one is shown.
  const std::size_t shown = nearest_stop(steps, v);
  const bool hot = c.hovered || c.held;
  // Steps are spaced evenly by index, whatever their lengths; the floor of 1 keeps a single step
  // from dividing 0 by 0.
  kit::knob_draw(ctx.device.bypass ? kit::k_caption : colour, hot, cx, cy, size,
                 static_cast<float>(shown) / static_cast<float>(std::max<std::size_t>(steps.size() - 1, 1)),
                 0);
  ImDrawList* p = ImGui::GetWindowDrawList();
  pw::caps(p, pw::k_center, label, hot ? theme::k_text : kit::k_value, {cx, cy + size / 2 + 9});
  pw::paint_text(p, pw::k_center, note_length_label(steps[shown]),
                 hot ? theme::rgb(255, 255, 255) : theme::k_text, {cx, cy + size / 2 + 22}, 9.5f,
                 theme::Face::mono);
  if (row != nullptr && c.hovered && !c.held)
    ::app::widgets::tooltip((std::string(row->help) + "\nDrag up/down to step").c_str());
}

}  // namespace app::inspector::panels
