/*
 * Adapts the widget kit's faders, knob, readouts and meter to the mixer, and draws the track
 * header's volume fader. Drags, resets and typed values all end up as a ControlChange, so a caller
 * handles one result whatever the gesture was. Most functions keep no state and send nothing;
 * header_volume is the one that also sends a command, and it reads input before it paints so the
 * bar shows the new value in the same frame.
 */
#include "app/features/mixer/strip_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/strip_controls.h"
#include "app/kit/widgets/value_controls.h"
#include "app/kit/widgets/value_entry.h"
#include "app/kit/widgets/widgets.h"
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

using util::finite_or_null;

}  // namespace

// A level that is not finite, such as minus infinity for silence, is placed as −60 dB so that no
// NaN or infinity reaches the drawing coordinates.
float fader_position(double db, double max_db) {
  return static_cast<float>(widgets::fader_pos(std::isfinite(db) ? db : -60.0, max_db));
}

double fader_db(float position, double max_db) {
  return model::fader_level(position, model::k_fader_floor_db, max_db);
}

namespace {

// A commit wins over a live value when both are set. With neither, `changed` stays false but
// `shown` is still passed on, so the control can keep drawing the dragged value in a frame that
// sends nothing.
ControlChange change_of(const widgets::DragOutcome& d) {
  if (d.commit) return {true, *d.commit, d.gesture, d.shown};
  if (d.live) return {true, *d.live, d.gesture, d.shown};
  return {false, 0, 0, d.shown};
}

}  // namespace

ControlChange strip_fader(std::string_view id, panels::Rect r, double db, double max_db) {
  return change_of(widgets::strip_fader(id, r, db, max_db));
}

// The knob is as wide as the shorter side of `r` and starts at its top left corner. The flag
// computed from `reset` is true when it lies strictly inside the range: −1 to 1 with reset 0 sets
// it, 0 to 1 with reset 0 does not.
ControlChange strip_knob(std::string_view id, panels::Rect r, double value, double lo, double hi,
                         double reset, theme::Color colour) {
  const widgets::KnobSpec spec{
      lo, hi, reset, colour, std::min(r.width(), r.height()), false, reset > lo && reset < hi, true};
  return change_of(widgets::strip_knob(id, {r.left, r.top}, spec, value).outcome);
}

std::optional<double> gain_readout(std::string_view id, panels::Rect rect, double db, double max_db) {
  return widgets::readout_entry(
      id, rect, gain_text(db), [max_db](std::string_view text) { return widgets::typed_gain(text, max_db); },
      widgets::k_gain_refusal);
}

std::optional<double> pan_readout(std::string_view id, panels::Rect rect, double pan) {
  widgets::KnobSpec spec{-1, 1, 0};
  spec.pan = true;
  return widgets::readout_entry(
      id, rect, pan_text(pan), [spec](std::string_view text) { return widgets::typed_knob(spec, text); },
      widgets::k_pan_refusal);
}

ControlChange typed_change(const std::optional<double>& typed) {
  if (!typed) return {};
  return {true, *typed, panels::widgets::next_gesture(), std::nullopt};
}

// Examples: −60 dB gives 0, −27 dB gives 0.5^1.6 or about 0.33, 0 dB about 0.86, and 6 dB or more
// gives 1. Every non-finite level, plus infinity included, counts as −60.
float meter_fraction(double db) {
  const double v = std::clamp(std::isfinite(db) ? db : -60.0, -60.0, 6.0);
  return static_cast<float>(std::pow((v + 60) / 66, 1.6));
}

void strip_meter(ImDrawList* p, panels::Rect bar, float level, float hold) {
  widgets::strip_meter(p, bar, level, hold);
}

// The first lane that matches `param` and reads decides; a matching lane that does not read is
// passed over. If the deciding lane yields no value at `time`, the project's value is returned
// without trying later lanes.
double automated_value(const model::Project& project, std::string_view target, std::string_view param,
                       double value, double time) {
  const automation::Automation* a = automation::of(project, target);
  if (a == nullptr) return value;
  for (const automation::Lane& lane : a->lanes)
    if (lane.param == param && lane.read) return automation::value_at(lane.points, time).value_or(value);
  return value;
}

void header_volume(views::CommandSink& sink, panels::Rect r, const model::Track& t, double shown_db,
                   theme::Color fill) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  // The kit's gain fader (its drag, its 0 dB reset and its typed field), drawn in the header's
  // own look.
  const widgets::FaderEdit e = widgets::fader_input(widgets::k_gain_law, r, "vol", shown_db, 0.0);
  ControlChange change;
  if (e.commit)
    change = {true, e.value, e.gesture, std::nullopt};
  else if (e.live)
    change = {true, e.live_value, e.gesture, std::nullopt};
  const panels::Rect readout{r.left + 87, r.top, r.left + 120, r.bottom};
  // The typed value is taken last, so it replaces whatever the fader reported in this frame and a
  // single command goes out.
  if (const ControlChange typed = typed_change(gain_readout("vol_text", readout, shown_db, 12));
      typed.changed)
    change = typed;
  const double db = change.changed ? change.value : e.shown;
  if (change.changed)
    sink.send("track_set", {{"track", t.id},
                            {"volume_db", finite_or_null(change.value)},
                            {"gesture", "ui-" + std::to_string(change.gesture)}});
  p->AddRectFilled(ImVec2(r.left, r.top + 6), ImVec2(r.right, r.bottom - 6),
                   col(theme::rgb(0x12, 0x13, 0x15)), 2);
  const float x = r.left + fader_position(db, 12) * r.width();
  p->AddRectFilled(ImVec2(r.left, r.top + 6), ImVec2(x, r.bottom - 6), col(fill), 2);
  p->AddRectFilled(ImVec2(x - 2, r.top + 3), ImVec2(x + 2, r.bottom - 3), col(theme::k_text), 1);
  panels::widgets::paint_text(p, panels::widgets::k_left_center, gain_text(db), theme::k_text_dim,
                              {r.left + 90, (r.top + r.bottom) / 2}, 10.0f, theme::Face::mono);
}

}  // namespace app::mixer
