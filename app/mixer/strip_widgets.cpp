/*
 * Draws the mixer's controls and turns pointer input into level changes. The strip fader and knob
 * hand their result back as a ControlChange for the caller to send, while the header volume sends
 * its own `track_set`. Fader positions and decibels are converted by one pair of functions, so
 * drawing and dragging use the same scale. The header's drag state outlives the frame in a static
 * map keyed by ImGui id, so it belongs to the UI thread.
 */
#include "app/mixer/strip_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "app/widgets/draw.h"
#include "app/widgets/strip_controls.h"
#include "app/widgets/value_entry.h"
#include "app/widgets/widgets.h"
#include "engine/automation/lanes.h"
#include "engine/automation/points.h"
#include "engine/model/fader_law.h"
#include "engine/model/project.h"
#include "engine/model/track.h"
#include "engine/util/json_number.h"
#include "panels/widgets.h"

namespace app::mixer {
namespace {

namespace theme = panels::theme;
using widgets::col;

// The drag each control keeps between frames: its value and gesture at the press.
struct Held {
  double start = 0;
  std::uint64_t gesture = 0;
};
// Creates a zeroed record on first use. References into an unordered_map survive later insertions,
// so the caller may keep one through the frame.
Held& held_of(ImGuiID id) {
  static std::unordered_map<ImGuiID, Held> held;
  return held[id];
}

using util::finite_or_null;

}  // namespace

float fader_position(double db, double max_db) {
  // A silent level of minus infinity is placed as -60 dB, which keeps infinities and NaN out of
  // the drawing coordinates.
  return static_cast<float>(widgets::fader_pos(std::isfinite(db) ? db : -60.0, max_db));
}

double fader_db(float position, double max_db) {
  return model::fader_level(position, model::k_fader_floor_db, max_db);
}

namespace {

// The final value wins over a live one when both are present; with neither, the default
// ControlChange is returned.
ControlChange change_of(const widgets::DragOutcome& d) {
  if (d.commit) return {true, *d.commit, d.gesture};
  if (d.live) return {true, *d.live, d.gesture};
  return {};
}

}  // namespace

ControlChange strip_fader(std::string_view id, panels::Rect r, double db, double max_db) {
  return change_of(widgets::strip_fader(id, r, db, max_db));
}

ControlChange strip_knob(std::string_view id, panels::Rect r, double value, double lo, double hi,
                         double reset, theme::Color colour) {
  // The shorter side sets the size, so the knob fits a rect that is not square. The comparison is
  // true only for a reset strictly inside the range: 0 in -1..1 counts, 0 in 0..1 does not.
  const widgets::KnobSpec spec{
      lo, hi, reset, colour, std::min(r.width(), r.height()), false, reset > lo && reset < hi, true};
  return change_of(widgets::strip_knob(id, {r.left, r.top}, spec, value).outcome);
}

float meter_fraction(double db) {
  const double v = std::clamp(std::isfinite(db) ? db : -60.0, -60.0, 6.0);
  // The power gives the loud end more of the bar: -27 dB is halfway through the 66 dB range but
  // fills about 0.33, and 0 dB about 0.86.
  return static_cast<float>(std::pow((v + 60) / 66, 1.6));
}

void strip_meter(ImDrawList* p, panels::Rect bar, float level, float hold) {
  widgets::strip_meter(p, bar, level, hold);
}

double automated_value(const model::Project& project, std::string_view target, std::string_view param,
                       double value, double time) {
  const automation::Automation* a = automation::of(project, target);
  if (a == nullptr) return value;
  for (const automation::Lane& lane : a->lanes)
    if (lane.param == param && lane.read) return automation::value_at(lane.points, time).value_or(value);
  return value;
}

void header_volume(views::CommandSink& sink, panels::Rect r, const model::Track& t, double shown_db) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const widgets::Response res = widgets::sense("vol", r);
  const ImGuiID gid = ImGui::GetID("vol");
  Held& h = held_of(gid);
  double db = shown_db;
  // The press fixes the start position and one gesture id, which the drag's later commands share.
  if (res.held && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    h = {fader_position(db, 12), panels::widgets::next_gesture()};
  bool changed = false;
  if (res.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0)) {
    const float dx = ImGui::GetIO().MousePos.x - ImGui::GetIO().MouseClickedPos[0].x;
    // Measured from the press, not from the last frame, so rounding does not build up. On a 200 pt
    // wide control, a start of 0.5 and a move of 20 give 0.6. The minimum width prevents a
    // division by zero.
    const double v = fader_db(static_cast<float>(h.start) + dx / std::max(r.width(), 1.0f), 12);
    changed = std::abs(v - db) > 1e-9;
    db = v;
  }
  // Resets to 0 dB under a fresh gesture, apart from any drag, and sends nothing if the level is
  // already there.
  if (res.double_clicked && std::abs(shown_db) > 1e-9) {
    changed = true;
    db = 0;
    h.gesture = panels::widgets::next_gesture();
  }
  const widgets::ValueReader read = [](std::string_view text) -> std::optional<double> {
    const std::optional<double> v = util::read_gain_text(text);
    if (!v) return std::nullopt;
    // Typed levels keep one decimal and stay in range: -3.14 becomes -3.1, and 20 becomes 12. Text
    // that cannot be read yields no value.
    return std::clamp(std::round(*v * 10) / 10, -60.0, 12.0);
  };
  if (const std::optional<double> typed =
          widgets::value_entry("vol", r, widgets::entry_click(res.clicked), gain_text(shown_db), read)) {
    changed = true;
    db = *typed;
    h.gesture = panels::widgets::next_gesture();
  }
  // Drag, reset and typed entry meet here, so a frame sends at most one command; a typed value
  // replaces the others. The drawing below uses the new level at once.
  if (changed)
    sink.send(
        "track_set",
        {{"track", t.id}, {"volume_db", finite_or_null(db)}, {"gesture", "ui-" + std::to_string(h.gesture)}});
  p->AddRectFilled(ImVec2(r.left, r.top + 6), ImVec2(r.right, r.bottom - 6),
                   col(theme::rgb(0x12, 0x13, 0x15)), 2);
  const float x = r.left + fader_position(db, 12) * r.width();
  p->AddRectFilled(ImVec2(r.left, r.top + 6), ImVec2(x, r.bottom - 6), col(theme::hex(t.color)), 2);
  p->AddRectFilled(ImVec2(x - 2, r.top + 3), ImVec2(x + 2, r.bottom - 3), col(theme::k_text), 1);
  panels::widgets::paint_text(p, panels::widgets::k_left_center, gain_text(db), theme::k_text_dim,
                              {r.left + 90, (r.top + r.bottom) / 2}, 10.0f);
}

}  // namespace app::mixer
