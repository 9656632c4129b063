/*
 * Turns drags, double-clicks and typed text into value edits, and paints the faders and
 * centre-zero bars. The three faders share one path: fader_input senses the control, maps pointer
 * travel through a FaderLaw, then lets a double-click and after it a typed value override the
 * drag; fader paints from the FaderEdit that comes back. The number fields wrap the toolkit's drag
 * scalar instead and keep the unfinished value in maps held per toolkit context, because the
 * caller's value may lag behind the edit. The bars keep no state and take no input.
 */
#include "app/kit/widgets/value_controls.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/kit/inspector/drag_value.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/context_states.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/value_entry.h"
#include "app/kit/widgets/widgets.h"
#include "engine/util/level_text.h"
#include "panels/widgets.h"

namespace app::widgets {

namespace {

namespace theme = panels::theme;
using theme::Color;

constexpr double k_same = 1e-9;
constexpr double k_live_every = 0.033;  // seconds between live reports of one field
constexpr float k_fine = 6;             // Shift divides pointer travel by this
// An exponent above 1 gives the loud end more of the track: -24 dB, half of the dB range, sits at
// 0.29, and 0 dB at (60/72)^1.8 = 0.72.
constexpr double k_gain_curve = 1.8;

double gain_position(double db) {
  return std::pow((std::clamp(db, -60.0, 12.0) + 60.0) / 72.0, k_gain_curve);
}
// Must stay the exact inverse of gain_position: a drag converts its start to a position and back,
// so a mismatch would make the value jump as soon as the pointer moves.
double gain_value(double p) { return std::pow(std::clamp(p, 0.0, 1.0), 1.0 / k_gain_curve) * 72.0 - 60.0; }
double percent_position(double v) { return std::clamp(v, 0.0, 100.0) / 100.0; }
double percent_value(double p) { return std::clamp(p, 0.0, 1.0) * 100.0; }
double unit_position(double v) { return std::clamp(v, 0.0, 1.0); }
double unit_value(double p) { return std::clamp(p, 0.0, 1.0); }

double round_to_step(double v, double step) { return std::round(v / step) * step; }

std::string gain_field_text(double db) { return util::gain_text(db); }
// Rounds to 0.1 dB here because a typed value does not pass through the step rounding that drags
// get.
std::optional<double> gain_field_read(std::string_view text) {
  const std::optional<double> v = util::read_gain_text(text);
  return v ? std::optional<double>(std::round(*v * 10) / 10) : std::nullopt;
}
std::string percent_field_text(double v) { return fmt::format("{:.0f} %", v); }
std::optional<double> percent_field_read(std::string_view text) {
  const std::optional<double> v = inspector::units::read_typed(inspector::units::k_percent, text);
  return v ? std::optional<double>(*v * 100.0) : std::nullopt;
}
std::string unit_field_text(double v) { return fmt::format("{:.3f}", v); }
std::optional<double> unit_field_read(std::string_view text) {
  return inspector::units::read_typed(inspector::units::k_plain, text);
}

}  // namespace

FaderEdit fader_input(const FaderLaw& law, panels::Rect rect, std::string_view id, double value,
                      double default_value) {
  const Response r = sense(id, rect);
  const std::string state_key = "drag_state" + std::string(id);
  const std::uint32_t state_id = ImGui::GetCurrentWindow()->GetID(state_key.c_str());
  // The mapping divides by this width, so an empty rectangle must not make it zero.
  const float width = std::max(rect.width(), 1.0f);
  const inspector::panels::DragMapping mapping = [&law, width](double start, panels::Vec2 press,
                                                               panels::Vec2 now, bool shift) {
    // A press that has not moved leaves the value as it is (not rounded to the step).
    return now.x == press.x ? start : fader_drag_value(law, start, now.x - press.x, width, shift);
  };
  const inspector::panels::DragOutcome o =
      inspector::panels::drag_value(inspector::panels::drag_input(state_id, r.held), inspector::units::k_raw,
                                    mapping, law.value(0), law.value(1), value);
  FaderEdit e;
  e.shown = o.shown;
  e.gesture = o.gesture;
  e.dragging = o.active;
  if (o.final_value) {
    e.commit = true;
    e.value = *o.final_value;
  }
  if (o.throttled_value) {
    e.live = true;
    e.live_value = *o.throttled_value;
  }
  // Runs after the drag result, so a reset replaces a value released in the same frame. A control
  // already at its default commits nothing.
  if (r.double_clicked && std::fabs(value - default_value) > k_same) {
    e.commit = true;
    e.value = default_value;
  }
  // A value typed after Ctrl+click: one edit with a gesture of its own.
  const ValueReader read = [&law](std::string_view text) -> std::optional<double> {
    const std::optional<double> v = law.read(text);
    // A non-finite result counts as no value, since NaN would pass through the clamp below.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return std::clamp(*v, law.value(0), law.value(1));
  };
  // Called every frame, not just on the click, because this call also draws the open field. It
  // comes last so that a typed value wins over the drag and the double-click, with the live report
  // cancelled so the caller gets one edit.
  if (const std::optional<double> typed =
          value_entry(id, rect, entry_click(r.clicked), law.text(value), read, law.refusal)) {
    e.commit = true;
    e.value = *typed;
    e.shown = *typed;
    e.live = false;
    e.dragging = false;
    e.gesture = panels::widgets::next_gesture();
  }
  e.hovered = r.hovered;
  return e;
}

namespace {

FaderEdit fader(const FaderLaw& law, panels::Rect rect, std::string_view id, Color color, double value,
                double default_value) {
  // Input runs before painting, so the handle is drawn at this frame's value.
  const FaderEdit e = fader_input(law, rect, id, value, default_value);
  // Paint: the track, the part up to the value and the handle.
  ImDrawList* p = painter();
  const float cy = rect.center().y;
  const bool lit = e.hovered || e.dragging;
  p->AddRectFilled(ImVec2(rect.left, cy - 2), ImVec2(rect.right, cy + 2), col(k_outline), 2);
  const float x = rect.left + rect.width() * static_cast<float>(law.position(e.shown));
  if (x > rect.left)
    p->AddRectFilled(ImVec2(rect.left, cy - 2), ImVec2(x, cy + 2),
                     col(lit ? color : theme::mix(color, k_dark, 0.35f)), 2);
  p->AddRectFilled(ImVec2(x - 1.5f, cy - 5), ImVec2(x + 1.5f, cy + 5), col(lit ? k_white : theme::k_text), 1);
  return e;
}

// Builds a printf format for the toolkit. A percent sign in the suffix is doubled, or it would
// start a conversion of its own: decimals 1 and suffix " %" give "%.1f %%", which shows 12.5 as
// "12.5 %".
std::string drag_format(int decimals, std::string_view suffix) {
  std::string f = "%." + std::to_string(std::max(decimals, 0)) + "f";
  for (char c : suffix) f += c == '%' ? std::string("%%") : std::string(1, c);
  return f;
}

// One running edit of num_drag_live. Gesture 0 means no number has been drawn yet; last_reported
// starts as the caller's value and last_time as the time the edit began, so the first live report
// waits a full interval too.
struct LiveDragState {
  double value = 0;
  std::uint64_t gesture = 0;
  double last_reported = 0;
  double last_time = 0;
};

// The values being edited, per field identity, kept by the window's toolkit context; entries
// live only while an edit lasts.
struct FieldEdits {
  std::unordered_map<ImGuiID, double> typed;
  std::unordered_map<ImGuiID, LiveDragState> live;
};
std::unordered_map<ImGuiID, double>& num_edits() {
  return ::app::views::context_states().of<FieldEdits>().typed;
}
std::unordered_map<ImGuiID, LiveDragState>& live_edits() {
  return ::app::views::context_states().of<FieldEdits>().live;
}

// The toolkit's drag-or-type field over `edited`; (active, ended) afterwards.
std::pair<bool, bool> drag_field(const std::string& label, double& edited, std::pair<double, double> range,
                                 int decimals, std::string_view suffix, float speed) {
  const std::string format = drag_format(decimals, suffix);
  // The clamp flag also holds numbers typed into the field to the range; without it the toolkit
  // limits just the dragging.
  ImGui::DragScalar(label.c_str(), ImGuiDataType_Double, &edited, speed, &range.first, &range.second,
                    format.c_str(), ImGuiSliderFlags_AlwaysClamp);
  // Both queries refer to the last submitted item, so nothing may be submitted between the field
  // and this line.
  return {ImGui::IsItemActive(), ImGui::IsItemDeactivated()};
}

}  // namespace

const FaderLaw k_gain_law{&gain_position,   &gain_value,      0.1,
                          &gain_field_text, &gain_field_read, k_gain_refusal};
const FaderLaw k_percent_law{&percent_position, &percent_value, 5.0, &percent_field_text,
                             &percent_field_read};
const FaderLaw k_unit_law{&unit_position, &unit_value, 0.001, &unit_field_text, &unit_field_read};

// Travel is added in position space, so the handle follows the pointer while the value changes by
// the law's curve. With the gain law, 20 points on a 200 wide track move 0 dB from 0.72 to 0.82,
// which is 4.5 dB; with Shift the same travel gives 0.8 dB.
double fader_drag_value(const FaderLaw& law, double start, float travel, float width, bool fine) {
  double moved = static_cast<double>(travel) / std::max(width, 1.0f);
  if (fine) moved /= k_fine;
  const double p = std::clamp(law.position(start) + moved, 0.0, 1.0);
  // Clamped again after rounding, so that a rounded value cannot land past either end of the law.
  return std::clamp(round_to_step(law.value(p), law.step), law.value(0), law.value(1));
}

FaderEdit gain_fader(panels::Rect rect, std::string_view id, Color color, double value,
                     double default_value) {
  return fader(k_gain_law, rect, id, color, value, default_value);
}
FaderEdit percent_fader(panels::Rect rect, std::string_view id, Color color, double value,
                        double default_value) {
  return fader(k_percent_law, rect, id, color, value, default_value);
}
FaderEdit unit_slider(panels::Rect rect, std::string_view id, Color color, double value,
                      double default_value) {
  return fader(k_unit_law, rect, id, color, value, default_value);
}

void bipolar_bar(ImDrawList* p, panels::Rect r, Color negative, Color positive, double value) {
  // Tested before the clamp, which would let NaN through into the coordinates. An infinite value
  // also draws as zero, not as a full bar.
  value = std::clamp(std::isfinite(value) ? value : 0.0, -1.0, 1.0);
  const float cx = r.center().x;
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(theme::rgb(0x0d, 0x0e, 0x10)), 2);
  // One point less than half the width keeps a full bar inside the outline: at width 102, a value
  // of -0.5 ends 25 points left of the centre.
  const float end = cx + static_cast<float>(value) * (r.width() * 0.5f - 1);
  if (value != 0)
    p->AddRectFilled(ImVec2(std::min(cx, end), r.top + 1), ImVec2(std::max(cx, end), r.bottom - 1),
                     col(value < 0 ? negative : positive));
  p->AddLine(ImVec2(hairline_at(cx), r.top), ImVec2(hairline_at(cx), r.bottom), col(k_muted));
  hairline_outline(p, r, col(k_outline), 2);
}

void bipolar_bar_with_dot(ImDrawList* p, panels::Rect r, Color color, bool active, bool show_second,
                          double value, double second_value) {
  value = std::clamp(std::isfinite(value) ? value : 0.0, -1.0, 1.0);
  second_value = std::clamp(std::isfinite(second_value) ? second_value : 0.0, -1.0, 1.0);
  const float radius = std::min(std::floor(r.height() * 0.5f), 255.0f);
  const float cx = r.center().x, cy = r.center().y;
  constexpr Color k_dot = theme::rgb(0xd6, 0xe6, 0xff);
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(theme::rgb(0x04, 0x0c, 0x10)),
                   radius);
  const float x = cx + static_cast<float>(value) * r.width() * 0.5f;
  // An inactive bar is the colour at 75 % opacity. Our colours are straight, so only the alpha
  // is scaled; the toolkit's blend scales red, green and blue with it.
  const Color bar = active ? color : theme::alpha(color, 191.0f / 255.0f);
  if (x != cx)
    p->AddRectFilled(ImVec2(std::min(cx, x), r.top + 1), ImVec2(std::max(cx, x), r.bottom - 1), col(bar),
                     radius);
  // The dot is wider than the bar is tall (radius 6 at height 10), so it overhangs the pill, and
  // at -1 or 1 it is centred on the bar's end.
  if (r.height() >= 8)
    p->AddCircleFilled(ImVec2(x, cy), 0.6f * r.height(),
                       col(active ? k_dot : theme::mix(color, k_dot, 0.5f)));
  p->AddLine(ImVec2(hairline_at(cx), r.top - 3), ImVec2(hairline_at(cx), r.bottom + 3),
             col(theme::rgb(0x51, 0x70, 0x77)));
  // Painted last, so the second marker stays visible where it meets the main dot or the centre
  // line.
  if (show_second)
    p->AddCircleFilled(ImVec2(cx + static_cast<float>(second_value) * r.width() * 0.5f, cy), 2.8f,
                       col(k_dot));
}

std::pair<bool, double> num_drag(std::string_view key, std::pair<double, double> range, int decimals,
                                 std::string_view suffix, double value, float speed) {
  const std::string label = "##num_drag" + std::string(key);
  const ImGuiID id = ImGui::GetID(label.c_str());
  auto& edits = num_edits();
  const auto stored = edits.find(id);
  // The toolkit edits this local copy, so an edit under way must resume from the stored number;
  // starting from the caller's value each frame would lose the movement so far.
  double edited = stored != edits.end() ? stored->second : value;
  const auto [active, ended] = drag_field(label, edited, range, decimals, suffix, speed);
  // Handled before the active test because the field is no longer active in the frame it ends. An
  // edit that returns to the caller's value yields false.
  if (ended) {
    edits.erase(id);
    return {std::fabs(edited - value) > k_same, edited};
  }
  if (active)
    edits[id] = edited;
  else
    edits.erase(id);
  // While the edit lasts the flag stays false, but the second member already carries the edited
  // number.
  return {false, edited};
}

std::pair<double, std::optional<std::string>> num_drag_live(std::string_view key,
                                                            std::pair<double, double> range, int decimals,
                                                            std::string_view suffix, double value,
                                                            float speed) {
  const std::string label = "##num_drag_live" + std::string(key);
  const ImGuiID id = ImGui::GetID(label.c_str());
  auto& edits = live_edits();
  const double now = ImGui::GetTime();
  const auto stored = edits.find(id);
  LiveDragState st = stored != edits.end() ? stored->second : LiveDragState{value, 0, value, now};
  double edited = stored != edits.end() ? st.value : value;
  const auto [active, ended] = drag_field(label, edited, range, decimals, suffix, speed);
  // Captures the state by reference and reads the number when called, so a gesture must have been
  // drawn first.
  auto gesture_text = [&st] { return "ui-" + std::to_string(st.gesture); };
  if (ended) {
    if (st.gesture == 0) st.gesture = panels::widgets::next_gesture();
    edits.erase(id);
    // Either difference calls for a final report. If an edit starts at 5, reports 7 and ends back
    // at 5 while the caller still passes 5, the first test sends the 5 that undoes the 7. If it
    // ends at 7 with the caller still at 5, the second test sends 7 again.
    if (std::fabs(edited - st.last_reported) > k_same || std::fabs(edited - value) > k_same)
      return {edited, gesture_text()};
    return {edited, std::nullopt};
  }
  if (!active) return {edited, std::nullopt};
  // Drawn once, on the first active frame, and stored with the state, so all reports of this edit
  // carry the same number.
  if (st.gesture == 0) st.gesture = panels::widgets::next_gesture();
  std::optional<std::string> report;
  // Requires a real mouse drag, so text being typed into the field is reported when the edit ends,
  // not key by key.
  if (ImGui::IsMouseDragging(ImGuiMouseButton_Left) && now - st.last_time >= k_live_every &&
      std::fabs(edited - st.last_reported) > k_same) {
    report = gesture_text();
    st.last_reported = edited;
    st.last_time = now;
  }
  // Stored on each active frame, even when no report is due, since the next frame continues from
  // it.
  st.value = edited;
  edits[id] = st;
  return {edited, report};
}

}  // namespace app::widgets
