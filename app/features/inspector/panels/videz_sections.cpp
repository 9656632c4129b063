// The Videz panel's tall body: the two rows of sections (control, oscillators, mixer, ladder
// filter, output; envelopes, modulation, pattern) and the sections of the lower row.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/videz_panel.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/param_spec.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"

namespace app::inspector::videz {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
using Json = nlohmann::json;

namespace {

using ::app::widgets::v2;

// Looks the parameter up in the table for this device's type. The result can be null for a name
// without a row, so callers test it before they use a range, a default or a help text.
const dsp::ParamSpec* vs_row(const Frame& f, std::string_view name) {
  return units::find_row(f.ctx.device.type, name);
}

// A control sensed under (salt, device, name) whose drag runs through the inspector's shared
// knob response with `mapping`; the value to show, clamped to the row.
struct VsDragged {
  // The control as it was sensed, with its own id, so callers read hover, hold and double-click
  // from here even when the drag ran under a changed id.
  panels::Control c;
  double value = 0;
};
// The same on a control already sensed (a second parameter on one area gets other id bits).
VsDragged vs_drag_on(Frame& f, const panels::Control& sensed, std::string_view name,
                     const panels::DragMapping& mapping, std::uint32_t salt_bits) {
  // The sensed control is kept twice: `d.c` goes back to the caller unchanged, while the local
  // copy gets the salted id that the knob response works under. With salt bits of 0 the two ids
  // are the same.
  VsDragged d;
  d.c = sensed;
  const dsp::ParamSpec* row = vs_row(f, name);
  panels::Control c = d.c;
  c.id ^= salt_bits;
  const double raw = panels::knob_response(f.ctx, c, name, mapping);
  // A value that is not finite is caught before the clamp, because clamping NaN gives NaN back and
  // it would then reach the drawing coordinates; the row's default stands in for it. Without a row
  // there is no range to apply and the raw value passes through as it is.
  d.value = row == nullptr       ? raw
            : std::isfinite(raw) ? std::clamp(raw, row->min, row->max)
                                 : row->default_value;
  return d;
}

// Senses the rectangle first and then hands the result to vs_drag_on, so one call both registers
// the area and yields this frame's value. Callers paint after it, which is how the picture shows
// the value of the drag in progress.
VsDragged vs_drag(Frame& f, std::string_view salt, std::string_view name, std::string_view key, Rect r,
                  const panels::DragMapping& mapping, std::uint32_t salt_bits = 0) {
  return vs_drag_on(f, panels::sense_control(salt, f.ctx.device.id, key, r), name, mapping, salt_bits);
}

// Compares against the stored value, not the shown one, and sends nothing when the two already
// agree within 1e-9. A double-click on a parameter that is already at its reset value therefore
// writes no edit.
void vs_reset_on_double(Frame& f, const panels::Control& c, std::string_view name, double to) {
  if (c.double_clicked && std::fabs(panels::stored_value(f.ctx.device, name) - to) > 1e-9)
    panels::set_param(f.ctx, Json{{std::string(name), to}});
}

void vs_tip(const panels::Control& c, const std::string& text) {
  // The tip is held back during a drag so that it does not cover the value being changed.
  if (c.hovered && !c.held && !text.empty()) ::app::widgets::tooltip(text.c_str());
}

void control_section(Frame& f, Rect r) {
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "CONTROL", k_control);
  const float cx = (in.left + in.right) / 2;
  knob(f, "glide_ms", "GLIDE", {cx, in.top + 30}, 46, 0, false, k_control);
  static constexpr std::string_view k_mode[] = {"Always", "Legato"}, k_curve[] = {"Lin", "Exp"},
                                    k_prio[] = {"Last", "Low", "High"}, k_trig[] = {"Retrig", "Legato"};
  param_segments(f, {in.left, in.top + 77, in.right, in.top + 97}, "glide_mode", k_mode, k_control);
  param_segments(f, {in.left, in.top + 101, in.right, in.top + 121}, "glide_curve", k_curve, k_control);
  // The wheel takes the height left above the two selector rows: 44 points for the rows and 18
  // more for the MOD caption and its margins. With 200 points from `wt` to the bottom it is 138
  // high. Under 122 points it stays at its minimum of 60 and moves closer to the rows.
  const float wt = in.top + 133, wh = std::clamp(in.bottom - wt - 62, 60.0f, 220.0f);
  const Rect wheel{in.left + 6, wt, in.left + 32, wt + wh};
  // A drag over the wheel's full height covers the whole range, and shift makes it four times
  // finer. Screen y grows downwards, so the press position comes first in the subtraction. On a
  // wheel 100 high, 25 points up from 0.20 gives 0.45; with shift it is 0.2625, rounded to 0.26.
  const VsDragged d =
      vs_drag(f, "rt_wheel", "modwheel", "", wheel, [wh](double start, Vec2 press, Vec2 now, bool shift) {
        return std::round(std::clamp(start + (press.y - now.y) / (shift ? 4 * wh : wh), 0.0, 1.0) * 100) /
               100;
      });
  vs_reset_on_double(f, d.c, "modwheel", 0);
  vs_tip(d.c, "Mod wheel: scales every matrix row marked W (the played wheel adds to it)");
  const float value = static_cast<float>(d.value);
  p->AddRectFilled(v2(wheel.left, wheel.top), v2(wheel.right, wheel.bottom), rgba(k_well), 5);
  // Paints fourteen ridges that seem to roll with the value. The fraction of three times the value
  // shifts them all by part of one spacing, so a full sweep moves them by three spacings. At 0.5
  // the product is 1.5 and the shift is half a spacing. Brightness peaks in the middle and falls
  // to nothing at both ends, like a cylinder; `t` stays within 0..1, so the power has no negative
  // base.
  for (int i = 0; i < 14; ++i) {
    float t3 = 3 * value;
    t3 -= std::floor(t3);
    const float t = (t3 + static_cast<float>(i)) / 14;
    const float b = std::pow(1 - std::fabs(2 * t - 1), 0.6f);
    const float y = panels::kit::hairline_at(wheel.top + 3 + (wh - 6) * t);
    p->AddLine(v2(wheel.left + 4, y), v2(wheel.right - 4, y),
               rgba(rgb(static_cast<std::uint8_t>(58 * b + 32), static_cast<std::uint8_t>(48 * b + 26),
                        static_cast<std::uint8_t>(41 * b + 22))),
               1.2f);
  }
  // A thin bar beside the wheel repeats the value as a height, measured up from the wheel's bottom
  // edge.
  p->AddRectFilled(v2(wheel.right + 4, wheel.bottom - (wh - 4) * value), v2(wheel.right + 7, wheel.bottom),
                   rgba(k_control), 1);
  ::app::widgets::hairline_outline(p, wheel, rgba(k_outline), 5);
  pw::caps(p, pw::k_center, "MOD", k_caption, {(wheel.left + wheel.right) / 2, wheel.bottom + 10});
  const float kx = wheel.right + 0.55f * (in.right - wheel.right);
  knob(f, "bend_range", "BEND", {kx, wt + 22}, 34, 0, false, k_control);
  knob(f, "age", "AGE", {kx, wt + 84}, 34, 0, false, k_control);
  param_segments(f, {in.left, in.bottom - 44, in.right, in.bottom - 24}, "priority", k_prio, k_control);
  param_segments(f, {in.left, in.bottom - 20, in.right, in.bottom}, "env_trigger", k_trig, k_control);
}

void mixer_section(Frame& f, Rect r) {
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "MIXER", k_amber);
  // The six rows share what is left above the selectors, which take 40 points plus a gap of 4. An
  // inner height of 284 gives rows of 40.
  const float rh = (in.height() - 44) / 6, iw = in.width();
  struct MixRow {
    const char* name;
    const char* caption;
    Color c;
  };
  // The order here is the order on screen, and the paint loop picks out the last entry by its
  // index 5 to colour the feedback caption. A row added or moved needs that test and the division
  // by six changed with it.
  static constexpr MixRow k_rows[] = {{"mix_osc1", "OSC 1", k_osc[0]},   {"mix_osc2", "OSC 2", k_osc[1]},
                                      {"mix_osc3", "OSC 3", k_osc[2]},   {"mix_sub", "SUB", k_control},
                                      {"mix_noise", "NOISE", k_caption}, {"feedback", "FEEDBACK", k_accent}};
  for (int i = 0; i < 6; ++i) {
    const MixRow& row = k_rows[i];
    const float start = in.top + static_cast<float>(i) * rh, m = start + rh / 2;
    // The whole row is the drag area, not just the thin bar, less 2 points above and below so that
    // neighbouring rows do not touch. In a row 120 wide, 30 points to the right add 0.25, or 0.06
    // with shift after rounding to hundredths.
    const VsDragged d = vs_drag(
        f, "rt_mix", row.name, row.name, {in.left, start + 2, in.right, start + rh - 2},
        [iw](double s, Vec2 press, Vec2 now, bool shift) {
          return std::round(std::clamp(s + (now.x - press.x) / (shift ? 4 * iw : iw), 0.0, 1.0) * 100) / 100;
        });
    const dsp::ParamSpec* spec = vs_row(f, row.name);
    // The reset value comes from the parameter table, so a name without a row gets neither a reset
    // nor a tip, while its drag still works.
    if (spec != nullptr) vs_reset_on_double(f, d.c, row.name, spec->default_value);
    if (spec != nullptr) vs_tip(d.c, std::string(spec->help));
    const bool hot = d.c.hovered || d.c.held;
    pw::caps(p, pw::k_left_center, row.caption, i == 5 ? k_accent : k_caption, {in.left, m - 8});
    pw::paint_text(p, pw::k_right_center, fmt::format("{:.0f}", d.value * 100), hot ? k_bright : k_dim,
                   {in.right, m - 8}, 9.5f, theme::Face::mono);
    p->AddRectFilled(v2(in.left, m + 1), v2(in.right, m + 7), rgba(k_well), 3);
    // Clamped again for the drawing alone: the value was limited to its row's range, or to none
    // without a row, and the bar must stay inside the track whatever that range is.
    const float w = iw * static_cast<float>(std::clamp(d.value, 0.0, 1.0));
    // Below half a point the fill and its glow are left out, since their rounded ends would show
    // as a smudge at zero. The handle is still painted, at the left end.
    if (w > 0.5f) {
      p->AddRectFilled(v2(in.left - 1.5f, m - 0.5f), v2(in.left + w + 1.5f, m + 8.5f), rgba(row.c, 35), 4);
      p->AddRectFilled(v2(in.left, m + 1), v2(in.left + w, m + 7),
                       rgba(hot ? mix_to(row.c, k_white, 0.2f) : row.c), 3);
    }
    p->AddCircleFilled(v2(in.left + w, m + 4), 5, rgba(hot ? k_bright : rgb(0xd8, 0xcb, 0xbd)), 14);
    p->AddCircle(v2(in.left + w, m + 4), 5, rgba(k_shadow), 14, 1);
  }
  // Two selector rows of 18 points with 4 between them fill the last 40 points. `hw` is chosen so
  // that two halves and their gap add up to the full width: 126 wide gives 61 + 4 + 61.
  const float y = in.bottom - 40, hw = (iw - 4) / 2;
  static constexpr std::string_view k_sub[] = {"-1", "-2"}, k_subw[] = {"Sq", "Sin"},
                                    k_noise[] = {"White", "Pink"};
  param_segments(f, {in.left, y, in.left + hw, y + 18}, "sub_octave", k_sub, k_control);
  param_segments(f, {in.left + hw + 4, y, in.left + 2 * hw + 4, y + 18}, "sub_wave", k_subw, k_control);
  param_segments(f, {in.left, y + 22, in.right, y + 40}, "noise_type", k_noise, k_caption);
}

void output_section(Frame& f, Rect r) {
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "OUTPUT", k_osc[2]);
  const float cx = (in.left + in.right) / 2, hw = (in.width() - 6) / 2;
  knob(f, "out_drive", "DRIVE", {cx - 30, in.top + 28}, 40, 0, false, k_osc[2]);
  knob(f, "level_db", "LEVEL", {cx + 30, in.top + 28}, 40, 0, false, k_bright);
  lamp_toggle(f, {in.left, in.top + 78, in.left + hw, in.top + 98}, "delay_on", "TAPE", k_amber);
  lamp_toggle(f, {in.left + hw + 6, in.top + 78, in.left + 2 * hw + 6, in.top + 98}, "spring_on", "SPRING",
              k_pink);
  // The colour is all that changes when an effect is off: its knobs turn dim but keep working, so
  // a sound can be set up before the effect is switched on.
  const Color echo = on_of(f, "delay_on") ? k_amber : k_dim, spring = on_of(f, "spring_on") ? k_pink : k_dim;
  knob(f, "delay_mix", "ECHO", {cx - 30, in.top + 124}, 32, 0, false, echo);
  knob(f, "delay_feedback", "REPEAT", {cx + 30, in.top + 124}, 32, 0, false, echo);
  // The spring knobs need an inner height above 270 points. In a shorter section they are left
  // out, because they would run into the meter box that starts 52 points above the bottom; the
  // SPRING lamp stays.
  if (in.top + 200 < in.bottom - 70) {
    knob(f, "spring_mix", "SPRING", {cx - 30, in.top + 180}, 32, 0, false, spring);
    knob(f, "spring_decay", "LENGTH", {cx + 30, in.top + 180}, 32, 0, false, spring);
  }
  p->AddRectFilled(v2(in.left, in.bottom - 52), v2(in.right, in.bottom), rgba(k_well), 5);
  const std::pair<const char*, float> k_meters[] = {{"AMP", f.live.amp_env}, {"FILTER", f.live.filter_env}};
  for (int i = 0; i < 2; ++i) {
    const float y = in.bottom - (i == 0 ? 38.0f : 18.0f);
    pw::caps(p, pw::k_left_center, k_meters[i].first, k_dim, {in.left + 8, y});
    const Rect t{in.left + 54, y - 3, in.right - 8, y + 3};
    p->AddRectFilled(v2(t.left, t.top), v2(t.right, t.bottom), rgba(rgb(0x1a, 0x14, 0x11)), 2);
    // Live levels come from the engine, not from a table with a range, so they are limited here
    // before they become a width. At zero nothing is painted, as in the mixer rows.
    const float lv = std::clamp(k_meters[i].second, 0.0f, 1.0f);
    if (lv > 0)
      p->AddRectFilled(v2(t.left, t.top), v2(t.left + t.width() * lv, t.bottom),
                       rgba(i == 0 ? k_bright : k_accent), 2);
  }
}

// The narrowest the pattern section is drawn: its title, the Arp / Sequencer tabs (92 to 242
// from its left) and the ON lamp (74 from its right) side by side.
constexpr float k_pattern_min_width = 330;

}  // namespace

// Both rows are placed from the left with gaps of 8 points, and every section has a smallest
// width. In a narrow body the sections keep those widths and run on to the right, so the boxes do
// not overlap. The wide sequencer setting changes both the split height and which sections the
// lower row holds.
void sections(Frame& f, Rect r) {
  const float W = r.width(), H = r.height();
  // The upper row's share shrinks from 56 to 44 percent in the wide sequencer view, giving the
  // height to the grid. For a body 700 high the split falls at 392 or at 308; the minimums of 330
  // and 300 take over in lower bodies.
  const float split =
      r.top + (f.v.wide_sequencer ? std::max(0.44f * H, 300.0f) : std::max(0.56f * H, 330.0f));
  const float ow = std::clamp(0.25f * W, 300.0f, 380.0f);
  // The ladder filter absorbs the spare width: the total less the fixed sections, the oscillators
  // and four gaps of 8. At 1400 wide the oscillators get 350 and the filter 590. At 1000 they
  // reach their minimums of 300 and 240, and a narrower body leaves the row 1000 wide.
  const float fw = std::max(W - 128 - ow - 150 - 150 - 32, 240.0f);
  float x = r.left;
  control_section(f, {x, r.top, x + 128, split});
  x += 136;
  oscillators(f, {x, r.top, x + ow, split});
  x += ow + 8;
  mixer_section(f, {x, r.top, x + 150, split});
  x += 158;
  ladder_filter(f, {x, r.top, x + fw, split}, true);
  x += fw + 8;
  output_section(f, {x, r.top, x + 150, split});
  const float lt = split + 8;
  // The pattern section takes the rest of the row, but never less than its header needs (the
  // tabs and the ON lamp side by side): in a body too narrow for the row it runs on past the
  // right edge as the sections before it do, instead of folding back over them.
  const auto pattern_box = [&](float left) {
    // In a body 900 wide without the wide sequencer, the pattern starts at 330 + 300 + 16 = 646.
    // That leaves 254 points, so the box is made 330 wide and ends at 976.
    return Rect{left, lt, std::max(r.right, left + k_pattern_min_width), r.bottom};
  };
  if (f.v.wide_sequencer) {
    // The wide view draws no modulation section; its room goes to the pattern. Both envelope
    // widths have a minimum so that the curve, the handles and the column of readings still fit
    // side by side.
    const float ew = std::max(0.3f * W, 320.0f);
    envelopes(f, {r.left, lt, r.left + ew, r.bottom});
    pattern(f, pattern_box(r.left + ew + 8));
  } else {
    const float ew = std::max(0.32f * W, 330.0f), mw = std::max(0.27f * W, 300.0f);
    envelopes(f, {r.left, lt, r.left + ew, r.bottom});
    modulation(f, {r.left + ew + 8, lt, r.left + ew + 8 + mw, r.bottom});
    pattern(f, pattern_box(r.left + ew + 16 + mw));
  }
}

// A stage's width is the cube root of its time over 10000 ms, which keeps short times visible next
// to long ones: 10 ms weighs 0.1, 80 ms 0.2, 1250 ms 0.5 and 10000 ms 1. Negative times count as 0
// and the sustain is held to 0..1. The weights are not normalised here; the caller scales them to
// its own width.
std::vector<std::pair<float, float>> envelope_points(double attack, double decay, double sustain,
                                                     double release) {
  const float wa = static_cast<float>(std::cbrt(std::max(attack, 0.0) / 10000));
  const float wd = static_cast<float>(std::cbrt(std::max(decay, 0.0) / 10000));
  const float wr = static_cast<float>(std::cbrt(std::max(release, 0.0) / 10000));
  const float s = static_cast<float>(std::clamp(sustain, 0.0, 1.0));
  std::vector<std::pair<float, float>> pts;
  pts.reserve(59);
  pts.emplace_back(0.0f, 0.0f);
  // The attack is a rising exponential aimed at 1.3 and cut where it meets the peak. At the end of
  // the stage the formula gives about 0.9999, so the last point is set to exactly 1 for the decay
  // to start from the same level.
  for (int i = 1; i <= 16; ++i) {
    const float m = static_cast<float>(i) / 16;
    pts.emplace_back(wa * m, i == 16 ? 1.0f : std::min(1.3f * (1 - std::exp(-1.466f * m)), 1.0f));
  }
  // Starts at 0, so the peak appears twice, once as the end of the attack and once as the start of
  // the decay. exp(-4.6) is about 0.01, so the stage ends within one percent of the distance to
  // the sustain level.
  for (int i = 0; i <= 20; ++i) {
    const float m = static_cast<float>(i) * 0.05f;
    pts.emplace_back(wa + wd * m, s + (1 - s) * std::exp(-4.6f * m));
  }
  // The sustain has no time of its own and gets a fixed weight of 0.35. envelopes() adds the same
  // 0.35 when it totals the weights; if the two differed, the handles would no longer sit on the
  // curve.
  pts.emplace_back(wa + wd + 0.35f, s);
  // Starts at 1 because the end of the sustain is already the release's first point. It falls to
  // about one percent of the sustain level, so the curve stops just above the base line.
  for (int i = 1; i <= 20; ++i) {
    const float m = static_cast<float>(i) * 0.05f;
    pts.emplace_back(wa + wd + 0.35f + wr * m, s * std::exp(-4.6f * m));
  }
  return pts;
}

void envelopes(Frame& f, Rect r) {
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "ENVELOPES", k_amber);
  const float rh = (in.height() - 8) / 2;
  struct Env {
    const char* prefix;
    const char* caption;
    Color c;
    float live;
  };
  const Env k_envs[] = {{"fenv", "FILTER", k_accent, f.live.filter_env},
                        {"aenv", "AMP", k_amber, f.live.amp_env}};
  for (int i = 0; i < 2; ++i) {
    const Env& e = k_envs[i];
    const float top = in.top + static_cast<float>(i) * (rh + 8), bottom = top + rh;
    p->AddRectFilled(v2(in.left, top), v2(in.right - 70, bottom), rgba(k_well), 5);
    // `c` and `h` are the width and height the curve may use inside its well: 8 points in from the
    // sides and the bottom, and 16 from the top, where the caption stands. The 70 points at the
    // right belong to the readings and the loop lamp.
    const float x0 = in.left + 8, c = (in.right - 70) - in.left - 16, yb = bottom - 8, h = yb - (top + 16);
    const std::string pa = fmt::format("{}_attack_ms", e.prefix), pd = fmt::format("{}_decay_ms", e.prefix),
                      ps = fmt::format("{}_sustain", e.prefix), pr = fmt::format("{}_release_ms", e.prefix);
    pw::caps(p, pw::k_left_center, e.caption, k_caption, {in.left + 8, top + 9});
    // The handles first, so the picture shows the values under their drags.
    const auto time_weight = [](double ms) { return std::cbrt(std::max(ms, 0.0) / 10000); };
    const double a0 = value_of(f, pa), d0 = value_of(f, pd), r0 = value_of(f, pr);
    // The handles are sensed where the values stand before this frame's drags. The weights are
    // then totalled again from the dragged values for painting.
    const float total0 = static_cast<float>(time_weight(a0) + time_weight(d0) + 0.35 + time_weight(r0));
    const float s0 = static_cast<float>(value_of(f, ps));
    // The whole envelope is stretched over the width, so lengthening one stage narrows the others.
    // With weights 0.1, 0.5, 0.35 and 0.2 the total is 1.15; over 230 points the attack ends at
    // 20, the decay at 120, the sustain at 190 and the release at 230.
    const auto x_at = [&](float t, float total) { return x0 + c * t / std::max(total, 1e-6f); };
    const Vec2 ha{x_at(static_cast<float>(time_weight(a0)), total0), yb - h};
    const Vec2 hd{x_at(static_cast<float>(time_weight(a0) + time_weight(d0)), total0), yb - s0 * h};
    // The release ends where the total ends, so its handle stays in the bottom right corner.
    // Dragging it changes the time and the proportions of the other stages, but not its own place.
    const Vec2 hr{x0 + c, yb};
    const auto box = [](Vec2 q) { return Rect{q.x - 9, q.y - 9, q.x + 9, q.y + 9}; };
    // The drag moves through weights, not milliseconds, so the handle has the same feel as the
    // picture. With a total of 1.15 over 230 points, 20 points right from 10 ms raise the weight
    // from 0.1 to 0.2, which is 80 ms; with shift the weight is 0.125 and the time about 19.5 ms.
    // The row's limits are applied last, as they may be tighter than 0 to 10000 ms.
    const auto time_drag = [&](const std::string& name, const char* key, Vec2 at, std::uint32_t bits) {
      const dsp::ParamSpec* row = vs_row(f, name);
      return vs_drag(
          f, "rt_envh", name, key, box(at),
          [row, c, total0](double start, Vec2 press, Vec2 now, bool shift) {
            const double w = std::clamp(
                std::cbrt(std::max(start, 0.0) / 10000) + (now.x - press.x) / c * total0 / (shift ? 4 : 1),
                0.0, 1.0);
            const double ms = w * w * w * 10000;
            return row != nullptr ? std::clamp(ms, row->min, row->max) : ms;
          },
          bits);
    };
    const std::string ka = fmt::format("{}0", e.prefix), kd = fmt::format("{}1", e.prefix),
                      kr = fmt::format("{}2", e.prefix);
    const VsDragged da = time_drag(pa, ka.c_str(), ha, 0);
    // Handle D drags the decay across and the sustain up and down, as one gesture.
    const dsp::ParamSpec* drow = vs_row(f, pd);
    VsDragged dd, ds;  // filled below
    // One area is sensed for both parameters and its control copied, so decay and sustain see the
    // same press and the same hover. Sensing the box a second time would make two controls compete
    // for it.
    dd.c = panels::sense_control("rt_envh", f.ctx.device.id, kd, box(hd));
    ds.c = dd.c;
    const auto [dv, sv] = pair_drag(
        f, dd.c, pd,
        [drow, c, total0](double start, Vec2 press, Vec2 now, bool shift) {
          const double w = std::clamp(
              std::cbrt(std::max(start, 0.0) / 10000) + (now.x - press.x) / c * total0 / (shift ? 4 : 1), 0.0,
              1.0);
          const double ms = w * w * w * 10000;
          return drow != nullptr ? std::clamp(ms, drow->min, drow->max) : ms;
        },
        ps,
        [h](double start, Vec2 press, Vec2 now, bool shift) {
          return std::clamp(start - (now.y - press.y) / (shift ? 4 * h : h), 0.0, 1.0);
        });
    dd.value = dv;
    ds.value = std::clamp(sv, 0.0, 1.0);
    const VsDragged dr = time_drag(pr, kr.c_str(), hr, 0);
    // A double-click on the middle handle resets the decay and leaves the sustain where it is,
    // because the list names one parameter for each handle.
    for (const auto& [d, name] : std::initializer_list<std::pair<const panels::Control*, const std::string*>>{
             {&da.c, &pa}, {&dd.c, &pd}, {&dr.c, &pr}})
      if (const dsp::ParamSpec* row = vs_row(f, *name)) vs_reset_on_double(f, *d, *name, row->default_value);
    const auto pts = envelope_points(da.value, dd.value, ds.value, dr.value);
    const float total =
        static_cast<float>(time_weight(da.value) + time_weight(dd.value) + 0.35 + time_weight(dr.value));
    std::vector<Vec2> curve;
    curve.reserve(pts.size());
    for (const auto& [t, lv] : pts) curve.push_back({x_at(t, total), yb - lv * h});
    // The fill brightens with the running envelope: the upper colour's alpha goes from 56 at rest
    // to 133 at full level, while the lower edge stays almost clear.
    const int fill_alpha = static_cast<int>(std::lround(std::clamp(0.22f + 0.3f * e.live, 0.0f, 1.0f) * 255));
    panels::kit::fill_under(p, curve, yb, rgba(e.c, fill_alpha), rgba(e.c, 5));
    panels::kit::polyline(p, curve, rgba(e.c), 1.8f);
    // A short mark at the left edge shows the live level on the same vertical scale as the curve.
    // It is left out near zero, where it would look like part of the base line.
    if (e.live > 0.001f) {
      const float y = yb - e.live * h;
      p->AddLine(v2(in.left + 2, y), v2(in.left + 6, y), rgba(e.c), 3);
    }
    // Placed again from the dragged values and the new total; the positions used for sensing would
    // lag behind the curve during a drag.
    const Vec2 hs[3] = {{x_at(static_cast<float>(time_weight(da.value)), total), yb - h},
                        {x_at(static_cast<float>(time_weight(da.value) + time_weight(dd.value)), total),
                         yb - static_cast<float>(ds.value) * h},
                        hr};
    const VsDragged* ds3[3] = {&da, &dd, &dr};
    const std::string* names3[3] = {&pa, &pd, &pr};
    for (int k = 0; k < 3; ++k) {
      const bool hot = ds3[k]->c.hovered || ds3[k]->c.held || (k == 1 && ds.c.held);
      p->AddCircleFilled(v2(hs[k].x, hs[k].y), hot ? 6.5f : 4.5f, rgba(hot ? k_white : e.c), 14);
      p->AddCircle(v2(hs[k].x, hs[k].y), hot ? 6.5f : 4.5f, rgba(k_shadow), 14, 1);
      // The reading goes to the foreground list so that sections painted later do not cover it.
      // Over the attack handle, at top + 16, it would stand at top + 4, and the minimum moves it
      // down to top + 8, inside the box. For the middle handle it shows the decay; the sustain is
      // read in the column at the right.
      if (const dsp::ParamSpec* row = vs_row(f, *names3[k]); hot && row != nullptr)
        pw::paint_text(ImGui::GetForegroundDrawList(), pw::k_center, format_value(*row, ds3[k]->value),
                       k_bright, {hs[k].x, std::max(hs[k].y - 12, top + 8)}, 9.5f, theme::Face::mono);
    }
    const float tx = in.right - 64;
    pw::paint_text(p, pw::k_left_center, "A " + time_text(da.value), k_caption, {tx, top + 8}, 9.5f);
    pw::paint_text(p, pw::k_left_center, "D " + time_text(dd.value), k_caption, {tx, top + 21}, 9.5f);
    pw::paint_text(p, pw::k_left_center, fmt::format("S {}%", std::llround(ds.value * 100)), k_caption,
                   {tx, top + 34}, 9.5f);
    pw::paint_text(p, pw::k_left_center, "R " + time_text(dr.value), k_caption, {tx, top + 47}, 9.5f);
    // The lamp ends 78 points down, so it is drawn only in a box higher than 80, which takes an
    // inner section height above 168 for the two envelopes.
    if (top + 80 < bottom)
      lamp_toggle(f, {in.right - 64, top + 60, in.right, top + 78}, fmt::format("{}_loop", e.prefix), "LOOP",
                  e.c);
  }
}

void modulation(Frame& f, Rect r) {
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "MODULATION", k_pink);
  // In these four lists an entry's position is the number written to the parameter. Moving or
  // inserting an entry would change what a stored value shows and what a pick sends. Position 0 is
  // special outside the shapes: no sync for an LFO, and no source or destination for a matrix row.
  static constexpr std::string_view k_shapes[] = {"Tri", "Sq", "Up", "Down", "Sine", "S&H", "Rand"};
  static constexpr std::string_view k_sync[] = {"off",  "4/1",  "2/1", "1/1",  "1/2",  "1/4d",  "1/4",
                                                "1/4t", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};
  static constexpr std::string_view k_src[] = {"\u2014", "LFO 1", "LFO 2", "Osc 3", "F.Env", "A.Env",
                                               "Noise",  "Vel",   "Key",   "Wheel", "Touch"};
  static constexpr std::string_view k_dst[] = {"\u2014", "Pitch", "Osc 2", "Cutoff", "Res",
                                               "Wave",   "PWM",   "Amp",   "Drive"};
  // Negative values are raised to 0 before the cast, since turning a negative floating-point
  // number into an unsigned one is undefined in C++.
  const auto index_of = [&](const std::string& name) {
    return static_cast<std::size_t>(std::max(std::round(value_of(f, name)), 0.0));
  };
  for (int n = 1; n <= 2; ++n) {
    const float top = in.top + (n == 1 ? 0.0f : 60.0f), m = top + 28;
    p->AddRectFilled(v2(in.left, top), v2(in.right, top + 56), rgba(k_well), 5);
    // The live value drives both parts of the lamp: the glow goes from 10 to 35 percent opacity as
    // the LFO goes from -1 to 1, and the dot moves up to 7 points above or below the middle.
    const float lv = std::clamp(n == 1 ? f.live.lfo1 : f.live.lfo2, -1.0f, 1.0f);
    p->AddCircleFilled(
        v2(in.left + 16, m), 9,
        rgba(k_pink,
             static_cast<int>(std::lround(std::clamp((lv * 0.5f + 0.5f) * 0.25f + 0.1f, 0.0f, 1.0f) * 255))),
        18);
    p->AddCircleFilled(v2(in.left + 16, m - 7 * lv), 2.6f, rgba(k_pink), 10);
    pw::caps(p, pw::k_left_center, n == 1 ? "LFO 1" : "LFO 2", k_caption, {in.left + 32, top + 11});
    const std::string shape = fmt::format("lfo{}_shape", n), sync = fmt::format("lfo{}_sync", n);
    if (auto pick = dropdown("rt_lfo_shape", static_cast<std::size_t>(n),
                             {in.left + 32, top + 22, in.left + 102, top + 44}, k_shapes, index_of(shape)))
      set_number(f, shape, static_cast<double>(*pick));
    if (auto pick = dropdown("rt_lfo_sync", static_cast<std::size_t>(n),
                             {in.left + 108, top + 22, in.left + 170, top + 44}, k_sync, index_of(sync)))
      set_number(f, sync, static_cast<double>(*pick));
    // A synced LFO takes its speed from the chosen division, so the rate knob is shown for the
    // "off" entry alone.
    if (index_of(sync) == 0)
      knob(f, fmt::format("lfo{}_rate", n), "RATE", {in.right - 62, m - 4}, 30, 0, false, k_pink);
    lamp_toggle(f, {in.right - 40, m - 9, in.right - 4, m + 9}, fmt::format("lfo{}_retrig", n), "R", k_pink);
  }
  // The matrix starts 10 points under the second LFO box and its six rows share the rest, up to 26
  // points each. An inner height of 246 leaves 120, so each row is 20 high.
  const float mt = in.top + 126, rh = std::min((in.bottom - mt) / 6, 26.0f),
              w = std::max(0.27f * in.width(), 64.0f);
  for (int n = 1; n <= 6; ++n) {
    const float y = mt + static_cast<float>(n - 1) * rh;
    const std::string src = fmt::format("mod{}_src", n), dst = fmt::format("mod{}_dst", n),
                      amt = fmt::format("mod{}_amount", n), wheel = fmt::format("mod{}_wheel", n);
    if (auto pick = dropdown("rt_msrc", static_cast<std::size_t>(n), {in.left, y, in.left + w, y + rh - 4},
                             k_src, index_of(src)))
      set_number(f, src, static_cast<double>(*pick));
    // The bar takes what remains after two menus, the arrow between them and the W chip. In an
    // inner width of 300 the menus are 81 wide and the bar runs from 188 to 272, 84 points. In a
    // narrow section this can shrink to nothing or turn negative, so the divisor below is at least
    // 1.
    const Rect bar{in.left + 2 * w + 26, y + 3, in.right - 28, y + rh - 7};
    const float bw = std::max(bar.width(), 1.0f);
    // The factor 2 fits the range of -1 to 1 onto one bar width. On a bar of 84 points, 21 to the
    // right add 0.5; shift divides by six here, giving 0.08 after rounding.
    const VsDragged d =
        vs_drag(f, "rt_mamt", amt, std::to_string(n), bar, [bw](double s, Vec2 press, Vec2 now, bool shift) {
          return std::round(std::clamp(s + 2 * (now.x - press.x) / bw / (shift ? 6 : 1), -1.0, 1.0) * 100) /
                 100;
        });
    vs_reset_on_double(f, d.c, amt, 0);
    // A row has an effect when source, destination and amount are all set, and the arrow and bar
    // are coloured to match. An amount without a source or a destination is still drawn, but dim.
    const bool active = index_of(src) != 0 && index_of(dst) != 0 && d.value != 0;
    pw::paint_text(p, pw::k_left_center, "\u2192", active ? k_pink : k_dim,
                   {in.left + w + 7, y + (rh - 4) / 2}, 11);
    if (auto pick = dropdown("rt_mdst", static_cast<std::size_t>(n),
                             {in.left + w + 20, y, in.left + 2 * w + 20, y + rh - 4}, k_dst, index_of(dst)))
      set_number(f, dst, static_cast<double>(*pick));
    if (bar.width() > 4) {
      p->AddRectFilled(v2(bar.left, bar.top), v2(bar.right, bar.bottom), rgba(k_well), 3);
      const float cx = (bar.left + bar.right) / 2;
      // The fill grows from the centre, to the left for negative amounts: -0.5 on a bar of 84
      // reaches 21 points left. The corners are put in order with min and max so that the
      // rectangle is valid in both directions.
      if (d.value != 0) {
        const float to = cx + bar.width() * static_cast<float>(d.value) / 2;
        p->AddRectFilled(v2(std::min(cx, to), bar.top + 2), v2(std::max(cx, to), bar.bottom - 2),
                         rgba(active ? k_pink : k_dim), 2);
      }
      const float tick = ::app::widgets::hairline_at(cx);
      p->AddLine(v2(tick, bar.top), v2(tick, bar.bottom), rgba(k_outline), 1);
      // The row's own text: a signed percentage, "+0%" for no amount.
      const dsp::ParamSpec* arow = vs_row(f, amt);
      if ((d.c.hovered || d.c.held) && arow != nullptr)
        pw::paint_text(p, pw::k_center, format_value(*arow, d.value), k_bright,
                       {cx, (bar.top + bar.bottom) / 2}, 9, theme::Face::mono);
    }
    const bool won = on_of(f, wheel);
    const Hit h =
        lamp_toggle("rt_mw", f.ctx.device.id, std::to_string(n), {in.right - 24, y, in.right, y + rh - 4}, "",
                    won, k_control, "Depth follows the mod wheel");
    // The chip was drawn with the state read before the click, and the click writes its opposite.
    if (h.clicked) set_number(f, wheel, won ? 0 : 1);
    pw::paint_text(p, pw::k_right_center, "W", won ? k_control : k_dim, {in.right - 3, y + (rh - 4) / 2},
                   8.5f);  // clear of the chip's light
  }
}

// Turns a change of the engine's key counter into at most one step write per call. The caller
// keeps `reference` between frames and sends the write; the function itself touches just the
// recording state. Keys 60, 67 and 90 after arming give steps 0, 1 and 2 with notes 0, 7 and 24,
// the last one limited from 30.
std::optional<StepWrite> record_step(VidezView& v, float presses, float last_key, int length,
                                     int& reference) {
  if (!v.recording) return std::nullopt;
  // A negative count means recording was just armed. The current counter becomes the starting
  // point, so keys played before that write nothing.
  if (v.seen_notes < 0) {
    v.seen_notes = presses;
    return std::nullopt;
  }
  // The counter is compared, not the key, so the same key played twice gives two steps. Two
  // presses between two frames give one step, with the later key.
  if (presses == v.seen_notes) return std::nullopt;
  const int key = static_cast<int>(std::lround(last_key));
  // The first recorded key becomes the zero of the phrase, so step 1 gets note 0 and later steps
  // their distance from it in semitones.
  if (v.next_step == 0) reference = key;
  // The pattern grows to include the written step but is not shortened: index 5 in a pattern of 4
  // makes the length 6, while a length of 16 stays 16.
  StepWrite w{v.next_step, std::clamp(key - reference, -24, 24), std::max(v.next_step + 1, length)};
  v.next_step += 1;
  // Recording ends by itself after the sixteenth step. `next_step` is then 16, which is no valid
  // index, so readers check it until the REC chip sets it back to 0.
  v.recording = v.next_step < 16;
  v.seen_notes = presses;
  return w;
}

namespace {

struct LampRow {
  // The last part of the step's parameter name: "accent" on the third step becomes
  // "seq_s3_accent". The caption and colour serve the legend, and the colour the lamps too.
  const char* flag;
  const char* caption;
  Color c;
};
// The sequencer's rows of step lamps, and the legend under them.
constexpr LampRow k_lamps[] = {
    {"on", "STEP", k_amber}, {"accent", "ACCENT", k_accent}, {"glide", "GLIDE", k_osc[0]}};

// The pattern box's header: the tabs (the tab shown this frame is `seq_tab`), the running
// word, the on lamp and, on the sequencer, the wide and step-record chips.
void pattern_header(Frame& f, Rect r, bool seq_tab, bool running) {
  ImDrawList* p = f.p;
  VidezView& v = f.v;
  // Measured from the outer box, not the inner one, because the header stands in the title strip
  // beside the section's name.
  const float x0 = r.left, x1 = r.right, y0 = r.top;
  static constexpr std::string_view k_tabs[] = {"Arp", "Sequencer"};
  // A click changes the stored tab, while `seq_tab` keeps the value taken before the header. The
  // rest of this frame therefore still draws the old tab as a whole, and the new one appears in
  // the next frame.
  if (auto pick = segmented("rt_ptab", f.ctx.device.id, "", {x0 + 92, y0 + 4, x0 + 242, y0 + 24}, k_tabs,
                            seq_tab ? 1 : 0, k_amber))
    v.tab = *pick == 1 ? PatternTab::sequencer : PatternTab::arp;
  // The word needs the room between the tabs and the first control right of it (the ON lamp, or
  // REC where the chips show): a box too narrow for it leaves it out.
  if (running) {
    // The same condition decides below whether the chips are drawn; the two must agree, or the
    // word could run under REC.
    const bool chips = seq_tab && r.width() > 520;
    const float room = (chips ? x1 - 214 : x1 - 74) - 6;
    // With a null draw list the call is used to measure: its rectangle tells where the word would
    // end, and the word is painted in a second call if that fits.
    if (pw::caps(nullptr, pw::k_left_center, "RUNNING", k_amber, {x0 + 252, y0 + 14}).right <= room)
      pw::caps(p, pw::k_left_center, "RUNNING", k_amber, {x0 + 252, y0 + 14});
  }
  // The lamp belongs to the tab in view, so the same place switches the arpeggiator or the
  // sequencer on.
  lamp_toggle(f, {x1 - 74, y0 + 4, x1 - 10, y0 + 24}, seq_tab ? "seq_on" : "arp_on", "ON", k_amber);
  if (seq_tab && r.width() > 520) {
    if (lamp_toggle("rt_focus", f.ctx.device.id, "", {x1 - 144, y0 + 4, x1 - 80, y0 + 24}, "WIDE",
                    v.wide_sequencer, k_amber, "Give the sequencer the whole lower half")
            .clicked)
      v.wide_sequencer = !v.wide_sequencer;
    if (lamp_toggle(
            "rt_rec", f.ctx.device.id, "", {x1 - 214, y0 + 4, x1 - 150, y0 + 24}, "REC", v.recording,
            k_osc[2],
            "Step recording: each key you play writes the next step (from step 1), relative to the first key")
            .clicked) {
      // Both arming and stopping go back to step 1 and drop the counter's starting point. A count
      // kept from an earlier take would make record_step see the keys played since then as a new
      // press and write a step at once.
      v.recording = !v.recording;
      v.next_step = 0;
      v.seen_notes = -1;
    }
  }
}

// The arpeggiator tab: mode, rate and octaves, gate and swing, latch, the step dots and the
// keys it plays.
void arp_tab(Frame& f, Rect in, bool running) {
  ImDrawList* p = f.p;
  const float iw = in.width();
  const bool on = on_of(f, "arp_on");
  static constexpr std::string_view k_modes[] = {"Up", "Down", "Up\u00b7Dn", "Order", "Rand"};
  static constexpr std::string_view k_rates[] = {"1/4", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};
  static constexpr std::string_view k_octs[] = {"1", "2", "3", "4"};
  pw::caps(p, pw::k_left_center, "MODE", k_dim, {in.left, in.top + 13});
  if (auto pick = segmented(
          "rt_arp", f.ctx.device.id, "arp_mode", {in.left + 64, in.top + 2, in.right, in.top + 24}, k_modes,
          static_cast<std::size_t>(std::max(std::round(value_of(f, "arp_mode")), 0.0)), k_amber))
    set_number(f, "arp_mode", static_cast<double>(*pick));
  pw::caps(p, pw::k_left_center, "RATE", k_dim, {in.left, in.top + 43});
  if (auto pick = segmented(
          "rt_arp", f.ctx.device.id, "arp_rate", {in.left + 64, in.top + 32, in.right, in.top + 54}, k_rates,
          static_cast<std::size_t>(std::max(std::round(value_of(f, "arp_rate")), 0.0)), k_amber))
    set_number(f, "arp_rate", static_cast<double>(*pick));
  pw::caps(p, pw::k_left_center, "OCTAVES", k_dim, {in.left, in.top + 73});
  // The parameter counts octaves from 1 while the segments count from 0, so one is taken off for
  // display and added again on a pick: the segment "3" is index 2 and writes 3.
  if (auto pick = segmented(
          "rt_arp", f.ctx.device.id, "arp_octaves", {in.left + 64, in.top + 62, in.right, in.top + 84},
          k_octs, static_cast<std::size_t>(std::max(std::round(value_of(f, "arp_octaves")) - 1, 0.0)),
          k_amber))
    set_number(f, "arp_octaves", static_cast<double>(*pick + 1));
  // Two equal columns for the knobs, left of the 76-point latch lamp and a gap of 4. An inner
  // width of 480 gives columns of 200, with the knobs centred at 100 and 300.
  const float h = (iw - 80) / 2;
  knob(f, "arp_gate", "GATE", {in.left + 0.5f * h, in.top + 120}, 40, 0, false, on ? k_amber : k_dim);
  knob(f, "arp_swing", "SWING", {in.left + 1.5f * h, in.top + 120}, 40, 0, false, on ? k_amber : k_dim);
  lamp_toggle(f, {in.right - 76, in.top + 110, in.right, in.top + 130}, "arp_latch", "LATCH", k_amber);
  // The dots normally stand 166 points down; in a shorter box they move up to stay 12 points above
  // the bottom.
  const float y = std::min(in.top + 166, in.bottom - 12);
  // Without live values the first dot stands in as the current one while the arpeggiator is on.
  // With them, a step of -1 matches no dot and none is lit.
  const int step = f.live.present ? static_cast<int>(f.live.step) : 0;
  for (int i = 0; i < 16; ++i) {
    const ImVec2 c(in.left + (static_cast<float>(i) + 0.5f) * iw / 16, y);
    if (on && i == step) {
      p->AddCircleFilled(c, 7, rgba(k_amber, 63), 14);
      p->AddCircleFilled(c, 3, rgba(k_amber), 10);
    } else {
      p->AddCircleFilled(c, 3, rgba(rgb(0x33, 0x2a, 0x24)), 10);
    }
  }
  // The keyboard needs more than 24 points under the dots, which means an inner height above 206;
  // otherwise it is left out.
  if (in.bottom - y - 16 > 24) {
    // A key is lit while one is held or the pattern runs, and for note numbers from 1 up, so a
    // sounding note of 0 counts as none.
    const int note = static_cast<int>(f.live.sounding_note());
    mini_keys(p, {in.left, y + 16, in.right, in.bottom}, 36, 96, (f.live.held > 0.5f || running) && note >= 1,
              note, k_amber);
  }
}

// The sequencer's rate, gate and swing faders and latch.
void sequencer_controls(Frame& f, Rect in) {
  ImDrawList* p = f.p;
  const float iw = in.width();
  static constexpr std::string_view k_rates[] = {"1/4", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};
  const float rate_r = in.left + std::min(0.42f * iw, 300.0f);
  if (auto pick =
          segmented("rt_seq_rate", f.ctx.device.id, "", {in.left, in.top, rate_r, in.top + 22}, k_rates,
                    static_cast<std::size_t>(std::max(std::round(value_of(f, "seq_rate")), 0.0)), k_amber))
    set_number(f, "seq_rate", static_cast<double>(*pick));
  // The two faders share the width between the rate row and the latch. At 600 wide the rate ends
  // at 252, the faders are 129 each and end at 526, and the latch starts at 528.
  const float fl = rate_r + 10, fw = std::max((in.right - fl - 80) / 2, 60.0f);
  const std::pair<const char*, const char*> k_faders[] = {{"seq_gate", "GATE"}, {"seq_swing", "SWING"}};
  for (int i = 0; i < 2; ++i) {
    const Rect fr{fl + static_cast<float>(i) * (fw + 6), in.top, fl + static_cast<float>(i) * (fw + 6) + fw,
                  in.top + 22};
    const dsp::ParamSpec* row = vs_row(f, k_faders[i].first);
    // The span lets one fader width cover the parameter's whole range, whatever its limits are.
    // Without a row it is 1, so the drag and the fill treat the value as 0..1.
    const double span = row != nullptr ? row->max - row->min : 1;
    const float wdt = fr.width();
    // The mapping sets no limits itself; vs_drag clamps the result to the row.
    const VsDragged d = vs_drag(f, "rt_sf", k_faders[i].first, k_faders[i].first, fr,
                                [span, wdt](double s, Vec2 press, Vec2 now, bool shift) {
                                  return s + (now.x - press.x) / wdt * span / (shift ? 4 : 1);
                                });
    p->AddRectFilled(v2(fr.left, fr.top), v2(fr.right, fr.bottom), rgba(k_well), 4);
    // Turns the value into a share of its range for the fill, while the text shows the value
    // itself in percent. The tiny lower bound prevents a division by zero for a row whose limits
    // are equal.
    const double frac = row != nullptr ? (d.value - row->min) / std::max(span, 1e-12) : d.value;
    p->AddRectFilled(v2(fr.left, fr.top),
                     v2(fr.left + fr.width() * static_cast<float>(std::clamp(frac, 0.0, 1.0)), fr.bottom),
                     rgba(k_amber, 56), 4);
    pw::caps(p, pw::k_left_center, k_faders[i].second, k_caption, {fr.left + 7, (fr.top + fr.bottom) / 2});
    pw::paint_text(p, pw::k_right_center, fmt::format("{:.0f}%", d.value * 100), k_bright,
                   {fr.right - 7, (fr.top + fr.bottom) / 2}, 10);
  }
  lamp_toggle(f, {in.right - 72, in.top, in.right, in.top + 22}, "seq_latch", "LATCH", k_amber);
}

// The step grid: each step's pitch bar (dragged up and down), glides and ties between steps,
// the playing step and the step recording's next one.
void pattern_steps(Frame& f, Rect g, float iw, int length, int playing) {
  ImDrawList* p = f.p;
  VidezView& v = f.v;
  const float sw = iw / 16, gh = g.height();
  // All sixteen steps are read, also those past the length, because they are drawn and can be
  // edited too. The copy is updated during the loop below, so the lines between steps follow a
  // drag in the same frame.
  std::vector<dsp::videz::seq::Step> steps = read_steps(f.ctx.inspector, f.ctx.device, 0, 16);
  // One note below -12 is enough to open the lower octave for the whole grid; otherwise the space
  // goes to larger semitones.
  bool deep = false;
  for (const dsp::videz::seq::Step& s : steps) deep = deep || s.note < -12;
  // `u` is the height of a semitone and `zero` the line of note 0, with 24 semitones above it in
  // both views. A grid 156 high gives 4 points a semitone and zero at 102 from the top; the deep
  // view gives 3 points and zero at 78.
  const float range = deep ? 24 : 12, u = (gh - 12) / (range + 24), zero = g.top + 6 + 24 * u;
  const auto y_of = [&](float n) { return zero - n * u; };
  p->AddRectFilled(v2(g.left, g.top), v2(g.right, g.bottom), rgba(k_well), 5);
  for (int k : {4, 12})
    p->AddRectFilled(v2(g.left + static_cast<float>(k) * sw, g.top),
                     v2(g.left + static_cast<float>(k + 4) * sw, g.bottom), rgba(rgb(0x0e, 0x0b, 0x0a)));
  for (float n : {24.0f, 12.0f, -12.0f, -24.0f, 0.0f}) {
    if (n == -24 && !deep) continue;
    const float y = panels::kit::hairline_at(y_of(n));
    p->AddLine(v2(g.left + 2, y), v2(g.right - 2, y),
               rgba(n == 0 ? rgb(0x2d, 0x24, 0x1e) : rgb(0x1b, 0x15, 0x12)), 1);
  }
  for (int k : {4, 8, 12}) {
    const float x = panels::kit::hairline_at(g.left + static_cast<float>(k) * sw);
    p->AddLine(v2(x, g.top + 4), v2(x, g.bottom - 4), rgba(rgb(0x26, 0x1e, 0x19)), 1);
  }
  // The floor for drags follows the view: -12 until some step is already lower, then -24.
  const float low = deep ? -24.0f : -12.0f;
  for (int k = 0; k < 16; ++k) {
    const float l = g.left + static_cast<float>(k) * sw, cx = l + sw / 2, d = std::max(sw - 8, 4.0f) / 2;
    if (k == playing)
      p->AddRectFilled(v2(l + 1, g.top + 2), v2(l + sw - 1, g.bottom - 2), rgba(k_amber, 30), 3);
    const std::string note_name = fmt::format("seq_s{}_note", k + 1);
    // The column's id also names its parameter: the header's preset step buttons share the
    // salt and the first two indices, and one id on both would let a press on a button drag
    // the step under the same id.
    const VsDragged dr =
        vs_drag(f, "rt_step", note_name, fmt::format("{}\x1f{}", k, note_name), {l, g.top, l + sw, g.bottom},
                [u, low](double s, Vec2 press, Vec2 now, bool shift) {
                  const double n = std::round(s + (press.y - now.y) / (u * (shift ? 3 : 1)));
                  return std::clamp(n, std::min(static_cast<double>(low), s), 24.0);
                });
    vs_reset_on_double(f, dr.c, note_name, 0);
    vs_tip(dr.c, "Drag the step's pitch (semitones from the held key) \u00b7 double-click for 0");
    dsp::videz::seq::Step& s = steps[static_cast<std::size_t>(k)];
    // Written back into the copy so that the bar and the connecting lines use the dragged value.
    // It is limited before the cast, since a step's note is held in eight bits.
    s.note = static_cast<std::int8_t>(std::clamp<long>(std::lround(dr.value), -128, 127));
    // Steps past the length are drawn unlit but keep their values and stay draggable, so a longer
    // pattern brings them back as they were.
    const bool within = k < length;
    const Color c = within ? (s.accent ? k_accent : k_amber) : k_unlit;
    const float y = y_of(static_cast<float>(s.note));
    // The body reaches from the zero line to the note, and the extra half point keeps a sliver
    // visible at note 0. A step that is off shows a small ring on the zero line instead, so its
    // stored pitch is seen just while it is pointed at or dragged.
    if (s.on) {
      p->AddRectFilled(v2(cx - d, std::min(y, zero)), v2(cx + d, std::max(y, zero) + 0.5f),
                       rgba(c, k == playing ? 140 : 71), 2);
      if (k == playing) p->AddRectFilled(v2(cx - d - 3, y - 5.5f), v2(cx + d + 3, y + 5.5f), rgba(c, 89), 4);
      p->AddRectFilled(v2(cx - d, y - 2.5f), v2(cx + d, y + 2.5f), rgba(k == playing ? k_white : c), 2);
      // Numbers need columns wider than 22 points, which is a grid wider than 352; note 0 goes
      // without one.
      if (within && sw > 22 && s.note != 0)
        pw::paint_text(p, pw::k_center, std::to_string(s.note),
                       k == playing ? k_bright : theme::alpha(c, 0.8f), {cx, y - 2.5f - 8}, 9);
    } else {
      p->AddCircle(v2(cx, zero), 3, rgba(within ? rgb(0x4a, 0x3d, 0x34) : k_unlit), 10, 1);
    }
    if (dr.c.hovered || dr.c.held)
      pw::paint_text(p, pw::k_center, fmt::format("{:+d}", s.note), k_bright, {cx, g.top + 9}, 9.5f);
  }
  // A second pass, because a line needs the final pitch of the step after it, and it must lie on
  // top of both bars. It stops at the fifteenth step, so no line wraps from the last to the first.
  // Both steps must be on, and a glide is drawn in place of a tie when a step has both.
  for (int k = 0; k + 1 < 16; ++k) {
    const dsp::videz::seq::Step &a = steps[static_cast<std::size_t>(k)],
                                &b = steps[static_cast<std::size_t>(k) + 1];
    if (!a.on || !b.on || !(a.glide || a.tie)) continue;
    const ImVec2 pa(g.left + (static_cast<float>(k) + 0.5f) * sw, y_of(static_cast<float>(a.note)));
    const ImVec2 pb(g.left + (static_cast<float>(k) + 1.5f) * sw, y_of(static_cast<float>(b.note)));
    if (a.glide)
      p->AddLine(pa, pb, rgba(k_amber, 204), 2);
    else if (pa.y == pb.y)  // a tie along one note: on the note's pixel row
      p->AddLine(v2(pa.x, panels::kit::hairline_at(pa.y)), v2(pb.x, panels::kit::hairline_at(pb.y)),
                 rgba(k_bright, 102), 1);
    else
      p->AddLine(pa, pb, rgba(k_bright, 102), 1);
  }
  // Outlines the column the next key will fill. The index is checked because it reaches 16 after
  // the last step.
  if (v.recording && v.next_step < 16) {
    const float l = g.left + static_cast<float>(v.next_step) * sw;
    p->AddRect(v2(l + 1, g.top), v2(l + sw - 1, g.bottom), rgba(k_osc[2]), 3, 0, 1.5f);
  }
  ::app::widgets::hairline_outline(p, g, rgba(k_outline), 5);
}

// The step, accent and glide lamps under the grid, clicked on and off.
void step_lamps(Frame& f, Rect g, float sw, int length, int playing) {
  ImDrawList* p = f.p;
  for (int i = 0; i < 3; ++i) {
    // Three rows of 15 points begin 4 under the grid and end at 49, just above the length row,
    // which takes 50 to 64. pattern() keeps 67 points free for them, so a further row needs a
    // larger reserve there.
    const float top = g.bottom + 4 + 15 * static_cast<float>(i), cyl = top + 7.5f;
    for (int k = 0; k < 16; ++k) {
      const float l = g.left + static_cast<float>(k) * sw;
      const std::string name = fmt::format("seq_s{}_{}", k + 1, k_lamps[i].flag);
      const panels::Control c = panels::sense_control("rt_lamp", f.ctx.device.id, fmt::format("{}_{}", i, k),
                                                      {l, top, l + sw, top + 15});
      const bool set = on_of(f, name);
      const ImVec2 at(l + sw / 2, cyl);
      // A flag set past the pattern's length is painted like an unset one. The click below still
      // works from the stored state, so clicking such a lamp clears it.
      if (set && k < length) {
        const bool now = k == playing;
        p->AddCircleFilled(at, now ? 7.0f : 5.0f, rgba(k_lamps[i].c, now ? 114 : 51), 12);
        p->AddCircleFilled(at, 3, rgba(now ? k_white : k_lamps[i].c), 10);
      } else {
        p->AddCircleFilled(at, 3, rgba(c.hovered ? k_caption : rgb(0x33, 0x2a, 0x24)), 10);
      }
      if (c.clicked) set_number(f, name, set ? 0 : 1);
    }
  }
}

// The legend and the length row: a click makes a step the last.
void length_row(Frame& f, Rect g, float sw, int length) {
  ImDrawList* p = f.p;
  const float line = g.bottom + 57;
  float x = g.left;
  for (const LampRow& l : k_lamps) {
    p->AddCircleFilled(v2(x + 3, line), 3, rgba(l.c), 10);
    // The caption's returned right edge places the next entry, so the legend's length follows the
    // text. The last gap of 14 is taken off again to find where it ends.
    x = pw::caps(p, pw::k_left_center, l.caption, k_dim, {x + 11, line}).right + 14;
  }
  const float glide_end = x - 14;
  // Runs from 16 downwards so that it can stop at the first cell too close to the legend. With
  // columns of 40 and a legend ending at 150, cells must start at 184 or later: 6 to 16 are
  // offered, and 5, which starts at 160, ends the loop. Shorter lengths are then not clickable in
  // this row.
  for (int n = 16; n >= 1; --n) {
    const Rect cell{g.left + static_cast<float>(n - 1) * sw, line - 7, g.left + static_cast<float>(n) * sw,
                    line + 7};
    if (cell.left < glide_end + 34) break;
    const panels::Control c = panels::sense_control("rt_len", f.ctx.device.id, std::to_string(n), cell);
    pw::paint_text(p, pw::k_center, std::to_string(n),
                   n == length ? k_amber
                   : c.hovered ? k_bright
                               : k_dim,
                   {(cell.left + cell.right) / 2, line}, 9);
    vs_tip(c, "Click to make this the last step");
    if (c.clicked) set_number(f, "seq_length", n);
  }
}

}  // namespace

void pattern(Frame& f, Rect r) {
  ImDrawList* p = f.p;
  VidezView& v = f.v;
  const Rect in = section_box(p, r, "PATTERN", k_amber);
  // Taken once, before the header can change the tab, so header and body agree within a frame.
  const bool seq_tab = v.tab == PatternTab::sequencer;
  const bool running = f.live.running > 0.5f;
  pattern_header(f, r, seq_tab, running);
  if (!seq_tab) {
    arp_tab(f, in, running);
    return;
  }
  // The sequencer tab.
  const bool seq_on = on_of(f, "seq_on");
  sequencer_controls(f, in);
  // Leaves 30 points above for the control row and its gap, and 67 below for the lamps and the
  // length row.
  const Rect g{in.left, in.top + 30, in.right, in.bottom - 67};
  // Limited to 1..16 before use, since the grid has sixteen columns and a length of 0 would leave
  // no step lit.
  const int length = static_cast<int>(std::clamp(std::round(value_of(f, "seq_length")), 1.0, 16.0));
  // Step recording writes before the grid reads the steps.
  if (v.recording) {
    // The reference key must outlast the frame, so it is kept in the ImGui window's storage under
    // an id made from the device's id. Before the first recording it falls back to the last key;
    // record_step replaces it with the first step's key.
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID ref_id = ImGui::GetID(("rt_ref" + f.ctx.device.id).c_str());
    int reference = store->GetInt(ref_id, static_cast<int>(std::lround(f.live.last_key)));
    if (auto w = record_step(v, f.live.presses, f.live.last_key, length, reference)) {
      store->SetInt(ref_id, reference);
      // Note, on flag and length go out in one call, so the new step is not sent without the
      // length that includes it. Accent, glide and tie of the step are left as they were.
      panels::set_param(f.ctx, Json{{fmt::format("seq_s{}_note", w->step + 1), w->note},
                                    {fmt::format("seq_s{}_on", w->step + 1), 1},
                                    {"seq_length", w->length}});
    }
  }
  // Too low a box for the grid also drops the lamps and the length row, which hang from it. The
  // controls are already drawn by then, and a step recorded in this frame is already sent.
  if (g.height() < 24) return;
  const float iw = in.width(), sw = iw / 16;
  // The arpeggiator's dots read the same live step, so a running engine alone does not mean that
  // the sequencer plays; its own switch must be on too. Otherwise -1 matches no column and nothing
  // is highlighted.
  const int playing = seq_on && running ? static_cast<int>(f.live.step) : -1;
  pattern_steps(f, g, iw, length, playing);
  step_lamps(f, g, sw, length, playing);
  length_row(f, g, sw, length);
}

}  // namespace app::inspector::videz
