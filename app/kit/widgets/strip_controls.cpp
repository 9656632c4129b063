/*
 * Turns pointer and typed input on a strip's knob and fader into value changes, and paints those
 * controls with a level meter. The plain functions map values to positions, angles, marks and
 * bands; strip_knob and strip_fader combine them with the shared drag machinery, then let a
 * double-click or typed entry replace the drag's outcome. Painting comes last and follows the
 * outcome's shown value, so the control moves during a drag before the caller's value does.
 */
#include "app/kit/widgets/strip_controls.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/kit/inspector/drag_value.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/value_entry.h"
#include "engine/model/fader_law.h"
#include "engine/util/level_text.h"
#include "panels/widgets.h"

namespace app::widgets {
namespace {

namespace theme = panels::theme;
using theme::Color;
using theme::rgb;
namespace drag = ::app::inspector::panels;
namespace units = ::app::inspector::units;

constexpr double k_pi = std::numbers::pi;
constexpr Color k_track = rgb(0x36, 0x3b, 0x42);
constexpr Color k_body = rgb(0x2a, 0x2e, 0x33);
constexpr Color k_black = rgb(0x0a, 0x0b, 0x0c);

// A logarithmic scale divides by the minimum and takes a logarithm, so a range starting at zero or
// below falls back to the linear law.
bool log_law(const KnobSpec& s) { return s.logarithmic && s.minimum > 0; }

// The widget's drag through the shared machinery, as this kit's outcome.
DragOutcome run_drag(ImGuiID id, bool held, ::app::inspector::panels::kit::Fmt kind,
                     const drag::DragMapping& mapping, double lo, double hi, double value) {
  const drag::DragOutcome d = drag::drag_value(drag::drag_input(id, held), kind, mapping, lo, hi, value);
  // Filled by position, so the order must follow the fields of this kit's DragOutcome.
  return {d.final_value, d.throttled_value, d.shown, d.gesture, d.active};
}

// A double-click restores `reset` as one gesture of its own (when the value is not there yet).
void double_click_reset(const Response& r, double value, double reset, DragOutcome& out) {
  // The tolerance keeps a reset at the default from sending a gesture that changes nothing.
  if (!r.double_clicked || std::abs(value - reset) <= 1e-9) return;
  out.commit = reset;
  // Drops any live value of the drag, leaving the commit as the one value to send.
  out.live.reset();
  out.shown = reset;
  out.gesture = panels::widgets::next_gesture();
}

// A value typed into the control's field: sent as one gesture of its own.
void typed_commit(const std::optional<double>& typed, DragOutcome& out) {
  if (!typed) return;
  out.commit = *typed;
  out.live.reset();
  out.shown = *typed;
  out.gesture = panels::widgets::next_gesture();
}

void arc(ImDrawList* p, ImVec2 c, float r, double from, double to, int segments, Color colour, float width) {
  p->PathArcTo(c, r, static_cast<float>(from), static_cast<float>(to), segments);
  p->PathStroke(col(colour), 0, width);
}

}  // namespace

// Position 0..1 of a value, clamped to the range first; minimum must not exceed maximum. On a
// logarithmic range of 20 to 20000, 200 gives log 10 / log 1000, a third of the way. Equal limits
// on that law give 0 / 0, which the finite check turns into 0; the linear law avoids it with a
// tiny divisor.
double knob_position(const KnobSpec& s, double value) noexcept {
  const double v = std::clamp(value, s.minimum, s.maximum);
  const double pos = log_law(s) ? std::log(v / s.minimum) / std::log(s.maximum / s.minimum)
                                : (v - s.minimum) / std::max(s.maximum - s.minimum, 1e-12);
  return std::isfinite(pos) ? std::clamp(pos, 0.0, 1.0) : 0.0;
}

// Inverse of knob_position. Halfway along a logarithmic 20 to 20000 is 20 × √1000, about 632,
// whereas the linear law gives 10010.
double knob_value(const KnobSpec& s, double position) noexcept {
  const double p = std::clamp(position, 0.0, 1.0);
  return log_law(s) ? s.minimum * std::pow(s.maximum / s.minimum, p)
                    : s.minimum + (s.maximum - s.minimum) * p;
}

// Radians with y downward: position 0 points to the lower left, 0.5 straight up and 1 to the lower
// right, a sweep of 270 degrees with the gap at the bottom.
double knob_angle(double position) noexcept { return 0.75 * k_pi + position * 1.5 * k_pi; }

// Works from the value at the press and the whole distance since, so rounding does not build up
// between frames. Downward dy lowers the value: 160 points cross the range, or 900 when fine.
// Moving up 40 from the middle adds 40 / 160 and lands on 0.75.
double knob_drag(const KnobSpec& s, double press_value, double dy, bool fine) noexcept {
  return knob_value(s, knob_position(s, press_value) - dy / (fine ? 900.0 : 160.0));
}

// The lit arc runs from the default's angle on a centred knob, otherwise from the lower left end.
// Left of a centred default the end comes before the start, hence the ordering by min and max.
std::optional<Arc> knob_arc(const KnobSpec& s, double shown) noexcept {
  const double start = s.centred ? knob_angle(knob_position(s, s.default_value)) : 0.75 * k_pi;
  const double end = knob_angle(knob_position(s, shown));
  if (std::abs(end - start) <= 0.01) return std::nullopt;
  // Steps of at most 0.12 radians keep the curve smooth: the full sweep of about 4.71 takes 40
  // segments.
  const int segments = std::max(static_cast<int>(std::ceil(std::abs(end - start) / 0.12)), 2);
  return Arc{std::min(start, end), std::max(start, end), segments};
}

double fader_pos(double db, double top_db) noexcept { return model::fader_travel(db, top_db); }

double fader_drag(double press_db, double dy, double travel, bool fine, double top_db) noexcept {
  // Distance becomes a share of the travel: 20 points on a travel of 200 move 0.1, or a sixth of
  // that when fine. The floor of 1 keeps a very short fader from dividing by zero or reversing
  // direction.
  const double move = dy / std::max(travel, 1.0) / (fine ? 6.0 : 1.0);
  const double pos = std::clamp(fader_pos(press_db, top_db) - move, 0.0, 1.0);
  // Rounded to tenths of a dB, so dragged levels fall on the same steps as typed ones.
  return std::round(model::fader_level(pos, model::k_fader_floor_db, top_db) * 10) / 10;
}

std::vector<FaderMark> fader_scale(panels::Rect r, double top_db) {
  struct Mark {
    double db;
    std::string_view label;
  };
  // Unsigned: the position on the scale tells above from below 0 dB.
  static constexpr Mark k_marks[] = {{0, "0"},    {12, "12"},  {6, "6"},    {-6, "6"},
                                     {-12, "12"}, {-24, "24"}, {-40, "40"}, {-60, ""}};
  // The inset of 11 is half the fader cap's height and must match strip_fader, or the marks would
  // not line up with the cap.
  const float top = r.top + 11, bottom = r.bottom - 11, travel = bottom - top;
  // Labels end 26 points before the right edge, so at a width of 34 there are 8 points left for
  // them.
  const bool numbers = r.width() >= 34;
  auto y_of = [&](double db) { return static_cast<float>(bottom - travel * fader_pos(db, top_db)); };
  const float zero_y = y_of(0);
  std::optional<float> last_negative;
  std::vector<FaderMark> out;
  for (const Mark& m : k_marks) {
    if (m.db > top_db) continue;
    FaderMark f{m.db, y_of(m.db), m.db == 0, {}};
    bool labelled = numbers && !m.label.empty();
    if (m.db > 0) labelled = labelled && std::abs(f.y - zero_y) >= 10;
    if (m.db < 0) {
      // Labels below zero need 10 points from the zero mark and from the last label actually
      // shown. With marks 12, 18 and 24 below zero, the second loses its label and the third, 12
      // beyond the first, keeps its own. This relies on the negative marks being listed from high
      // to low.
      labelled = labelled && std::abs(f.y - zero_y) >= 10 && (!last_negative || f.y - *last_negative >= 10);
      if (labelled) last_negative = f.y;
    }
    if (labelled) f.label = m.label;
    // A mark without room for its label is still returned, so its tick is drawn.
    out.push_back(f);
  }
  return out;
}

std::vector<MeterBand> meter_bands(panels::Rect r, float level_db) {
  struct Zone {
    float from, to;
    Color lit, dim;
  };
  // Each zone starts where the previous one ends, so the bands cover the meter from -60 to 6 dB
  // without gaps.
  static constexpr Zone k_zones[] = {{-60, -12, rgb(0x4c, 0xb8, 0x7c), rgb(0x11, 0x1c, 0x17)},
                                     {-12, -3, rgb(0xd8, 0xc2, 0x4a), rgb(0x1f, 0x1d, 0x12)},
                                     {-3, 6, rgb(0xe0, 0x55, 0x45), rgb(0x1f, 0x12, 0x12)}};
  const float h = r.height();
  auto y_of = [&](float db) {
    // Not a number counts as silence; clamping alone would let it through to the coordinates.
    const float v = std::isnan(db) ? -60.0f : std::clamp(db, -60.0f, 6.0f);
    // The power gives the upper levels more room: -27 dB, halfway through the range, reaches only
    // about 0.33 of the height.
    return r.bottom - h * std::pow((v + 60) / 66, 1.6f);
  };
  std::vector<MeterBand> out;
  for (const Zone& z : k_zones) {
    // Smaller y is higher, so max stops the lit part at the zone's top. At -6 dB the first zone is
    // fully lit, the second is lit up to -6 and dim above, and the third is dim.
    const float y_lo = y_of(z.from), y_hi = y_of(z.to), l = std::max(y_hi, y_of(level_db));
    if (y_lo > l) {
      out.push_back({l, y_lo, z.lit});
      if (y_hi < l) out.push_back({y_hi, l, z.dim});
    } else {
      out.push_back({y_hi, y_lo, z.dim});
    }
  }
  return out;
}

std::optional<PeakLine> meter_peak(panels::Rect r, float peak_db) {
  // Written as a negated comparison so that a peak that is not a number also gives no line.
  if (!(peak_db > -59)) return std::nullopt;
  const float v = std::min(peak_db, 6.0f);
  const Color c = peak_db > -3    ? rgb(0xeb, 0x91, 0x86)
                  : peak_db > -12 ? rgb(0xe6, 0xd7, 0x89)
                                  : rgb(0x8b, 0xd1, 0xaa);
  // Must use the same curve as meter_bands, or the line would sit off the bar for an equal level.
  return PeakLine{r.bottom - r.height() * std::pow((v + 60) / 66, 1.6f), c};
}

// Rounds to tenths, then clamps: 3.14 becomes 3.1 and -72.3 becomes -60. Text that does not read
// as a finite number gives nothing, so infinity is refused rather than clamped.
std::optional<double> typed_gain(std::string_view text, double top_db) {
  const std::optional<double> v = util::read_gain_text(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return std::clamp(std::round(*v * 10) / 10, -60.0, top_db);
}

// Clamps like typed_gain but does not round, since a knob's range may need finer steps than a
// tenth.
std::optional<double> typed_knob(const KnobSpec& spec, std::string_view text) {
  const std::optional<double> v = spec.pan ? util::read_pan_text(text) : util::read_gain_text(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return std::clamp(*v, spec.minimum, spec.maximum);
}

std::optional<double> readout_entry(std::string_view id, panels::Rect rect, const std::string& text,
                                    const ValueReader& read, std::string_view refusal) {
  const Response r = sense(id, rect);
  return value_entry(id, rect, entry_click(r.clicked) || r.double_clicked, text, read, refusal);
}

// The order of the steps decides which input wins: the drag fills the outcome, a double-click
// replaces it, and a typed value replaces both. The returned outcome carries the change; the
// caller's value is not written here.
KnobResult strip_knob(std::string_view id, panels::Vec2 at, const KnobSpec& spec, double value) {
  const panels::Rect sq{at.x, at.y, at.x + spec.size, at.y + spec.size};
  KnobResult out;
  out.response = sense(id, sq);
  const ImGuiID gid = ImGui::GetID(id.data(), id.data() + id.size());
  out.outcome = run_drag(
      gid, out.response.held, units::k_raw,
      [&spec](double start, panels::Vec2 press, panels::Vec2 now, bool fine) {
        // Without vertical movement the starting value is returned as it is, sparing it the trip
        // through position and back, which could alter its last digits.
        return now.y == press.y ? start : knob_drag(spec, start, now.y - press.y, fine);
      },
      spec.minimum, spec.maximum, value);
  double_click_reset(out.response, value, spec.default_value, out.outcome);
  const std::string shown = spec.pan ? util::pan_text(value) : fmt::format("{:.2f}", value);
  const ValueReader read = [&spec](std::string_view text) { return typed_knob(spec, text); };
  typed_commit(value_entry(id, sq, entry_click(out.response.clicked), shown, read,
                           spec.pan ? k_pan_refusal : std::string_view("Not a value")),
               out.outcome);

  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool active = out.response.hovered || out.outcome.dragging;
  const ImVec2 c(at.x + spec.size / 2, at.y + spec.size / 2);
  const float r = spec.size / 2 - 2;
  arc(p, c, r, 0.75 * k_pi, 2.25 * k_pi, 40, k_track, 2);
  if (const std::optional<Arc> a = knob_arc(spec, out.outcome.shown))
    arc(p, c, r, a->from, a->to, a->segments, spec.colour, spec.colour.a == 0 ? 0.0f : 2.0f);
  p->AddCircleFilled(c, r - 3, col(active ? k_track : k_body));
  p->AddCircle(c, r - 3, col(k_black), 0, 1);
  // Uses the same position and angle functions as the arc, so the pointer meets the arc's moving
  // end.
  const float angle = static_cast<float>(knob_angle(knob_position(spec, out.outcome.shown)));
  // A knob of size 24 has r = 10 and a pointer from 1.5 to 6.5, inside the cap's radius of 7. The
  // minimum of 1 keeps small knobs from starting it beyond the centre.
  const float r0 = std::max(r - 8.5f, 1.0f), r1 = r - 3.5f;
  p->AddLine(v2(c.x + std::cos(angle) * r0, c.y + std::sin(angle) * r0),
             v2(c.x + std::cos(angle) * r1, c.y + std::sin(angle) * r1),
             col(active ? rgb(0xff, 0xff, 0xff) : theme::k_text), 1.6f);
  return out;
}

// Follows the same order as strip_knob: drag, then reset to 0 dB, then typed level. The rectangle
// senses the pointer over its full width, scale included, not just on the cap.
DragOutcome strip_fader(std::string_view id, panels::Rect r, double db, double top_db) {
  const Response res = sense(id, r);
  const float top = r.top + 11, bottom = r.bottom - 11, travel = bottom - top, cx = r.right - 11;
  const ImGuiID gid = ImGui::GetID(id.data(), id.data() + id.size());
  DragOutcome out = run_drag(
      gid, res.held, units::k_db,
      [=](double start, panels::Vec2 press, panels::Vec2 now, bool fine) {
        // A press that has not moved keeps its exact level; fader_drag would round it to a tenth.
        return now.y == press.y ? start : fader_drag(start, now.y - press.y, travel, fine, top_db);
      },
      -60, top_db, db);
  double_click_reset(res, db, 0.0, out);
  const ValueReader read = [top_db](std::string_view text) { return typed_gain(text, top_db); };
  typed_commit(value_entry(id, r, entry_click(res.clicked), util::gain_text(db), read, k_gain_refusal), out);

  ImDrawList* p = ImGui::GetWindowDrawList();
  for (const FaderMark& m : fader_scale(r, top_db)) {
    p->AddLine(v2(cx - 12, hairline_at(m.y)), v2(cx - 7, hairline_at(m.y)),
               col(m.zero ? theme::k_text_dim : theme::k_text_faint), 1);
    if (!m.label.empty())
      panels::widgets::paint_text(p, panels::widgets::k_right_center, m.label, theme::k_text_dim,
                                  {cx - 15, m.y}, 8.5f, theme::Face::mono);
  }
  p->AddRectFilled(v2(cx - 1.5f, top - 3), v2(cx + 1.5f, bottom + 3), col(k_black), 1);
  const bool active = res.hovered || out.dragging;
  // The cap's centre travels between the inset ends, so the cap itself, 11 either way, stays
  // within the rectangle at both extremes.
  const float y = static_cast<float>(bottom - travel * fader_pos(out.shown, top_db));
  // The shadow is the cap's shape shifted down by 1.5 and must be drawn before it.
  p->AddRectFilled(v2(cx - 8, y - 11 + 1.5f), v2(cx + 8, y + 11 + 1.5f), col(rgb(0, 0, 0, 110)), 2);
  p->AddRectFilled(v2(cx - 8, y - 11), v2(cx + 8, y + 11),
                   col(active ? rgb(0x8a, 0x90, 0x9a) : rgb(0x6c, 0x72, 0x7c)), 2);
  p->AddRectFilled(v2(cx - 8, y - 11), v2(cx + 8, y - 4),
                   col(active ? rgb(0xa2, 0xa8, 0xb2) : rgb(0x84, 0x8a, 0x94)), 2,
                   ImDrawFlags_RoundCornersTop);
  p->AddLine(v2(cx - 7, y), v2(cx + 7, y), col(k_black), 1.5f);
  hairline_outline(p, {cx - 8, y - 11, cx + 8, y + 11}, col(k_black), 2);
  return out;
}

// Paints back to front: black ground, bands, then the peak line, which must come last to show over
// a lit or dim band.
void strip_meter(ImDrawList* p, panels::Rect r, float level_db, float peak_db) {
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), col(k_black));
  for (const MeterBand& b : meter_bands(r, level_db))
    p->AddRectFilled(v2(r.left, b.top), v2(r.right, b.bottom), col(b.colour));
  if (const std::optional<PeakLine> peak = meter_peak(r, peak_db))
    p->AddLine(v2(r.left, hairline_at(peak->y)), v2(r.right, hairline_at(peak->y)), col(peak->colour), 1);
}

}  // namespace app::widgets
