// The piano roll's bottom lane: the notes' velocities as stalks (edited by sweeping across
// them) with the clip's chord names, or one MIDI controller as a stepped line (edited by
// drawing), picked from the lane button's menu.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "app/features/editors/piano_roll.h"
#include "app/features/menu/controller_lane_menu.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/theory/identify.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::editors {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using widgets::col;
using widgets::v2;

namespace {

constexpr Color k_lane_fill = theme::k_panel;
constexpr Color k_teal = theme::rgb(0x4f, 0xb3, 0xc8);

// The highest stored value: pitch bend has 14 bits, the others 7.
std::uint16_t range_of(std::uint8_t controller) { return controller == 128 ? 16383 : 127; }
// The value at which the lane draws its base line, from which the fill rises or falls.
std::uint16_t default_of(std::uint8_t controller) {
  return controller == 7 || controller == 11 ? 127 : controller == 128 ? 8192 : 0;
}

// Keeps the clip's order, which the drawing takes as time order: each point's step ends at the
// next one in the list.
std::vector<CtlPoint> clip_points(const model::Clip& clip, std::uint8_t controller) {
  std::vector<CtlPoint> out;
  for (const model::Ctl& c : clip.ctl)
    if (c.num == controller) out.push_back({c.at, c.val, c.num});
  return out;
}

std::set<std::uint8_t> clip_controllers(const model::Clip& clip) {
  std::set<std::uint8_t> out;
  for (const model::Ctl& c : clip.ctl) out.insert(c.num);
  return out;
}

// Sends the controller's complete list of points, not a difference, so an empty list clears it.
// The same points are kept as pending with the current generation and time, so the lane can go on
// showing them until the clip catches up.
void send_ctl(const views::ViewIo& io, PianoRollView& view, const model::Clip& clip, std::uint8_t controller,
              std::vector<CtlPoint> points) {
  nlohmann::json arr = nlohmann::json::array();
  ctl_points(points, controller, arr);
  io.sink.send("midi_ctl_set",
               {{"clip", clip.id}, {"controller", controller_arg(controller)}, {"points", arr}});
  view.pending_ctl = PendingCtl{std::move(points), controller, io.snap.generation, io.snap.frame_time};
}

void lane_menu(const views::ViewIo& io, PianoRollView& view, const model::Clip& clip) {
  const std::set<std::uint8_t> used = clip_controllers(clip);
  if (ImGui::Selectable("Velocity", view.lane == k_velocity_lane)) view.lane = k_velocity_lane;
  ImGui::Separator();
  // These are offered even when the clip has none of them; other controllers the clip uses follow
  // in ascending order.
  std::vector<std::uint8_t> list{64, 128, 1, 129, 11, 2};
  for (std::uint8_t n : used)
    if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
  for (std::uint8_t n : list) {
    // The dot marks controllers with points in the clip. ImGui does not show the text after "##",
    // which keeps the entries' ids apart even if two labels were equal.
    const std::string label =
        model::Ctl::label(n) + (used.count(n) ? "  \u25cf" : "") + "##ctl" + std::to_string(n);
    if (ImGui::Selectable(label.c_str(), view.lane == n)) view.lane = n;
  }
  ::app::menu::controller_lane_menu(view.lane);
  if (view.lane != k_velocity_lane && used.count(view.lane)) {
    ImGui::Separator();
    if (ImGui::Selectable(("Clear " + model::Ctl::label(view.lane) + " in this clip").c_str()))
      send_ctl(io, view, clip, view.lane, {});
  }
}

}  // namespace

std::string lane_label(std::uint8_t controller) {
  switch (controller) {
    case 1:
      return "MOD";
    case 2:
      return "BRTH";
    case 11:
      return "EXPR";
    case 64:
      return "SUST";
    case 128:
      return "BEND";
    case 129:
      return "AFTER";
    default:
      return "CC" + std::to_string(controller);
  }
}

// 128 and 129 lie above the MIDI controller numbers 0..127, so they go out by name instead of as a
// "cc" number.
std::string controller_arg(std::uint8_t controller) {
  if (controller == 128) return "bend";
  if (controller == 129) return "aftertouch";
  return "cc " + std::to_string(controller);
}

// Advances a stroke from its last beat to `b`: clears the points swept over, adds the new one
// unless erasing, then sorts and thins the list. The list starts as the clip's own points, so what
// the stroke does not pass over is carried along.
void stroke_step(CtlStroke& stroke, double b, double fraction, std::uint8_t controller, bool erase_only) {
  // The span swept since the last frame, less its near end: the point this stroke put there
  // last frame stays (erasing it too would leave a stroke of one point).
  const double last = stroke.last_beat;
  // Going from beat 1 to 1.5 removes points at 1.25 and 1.5 but keeps the one at 1. Going back
  // from 1.5 to 1 removes those at 1 and 1.25 and keeps 1.5. A pointer that stays on its beat
  // replaces only the point there.
  std::erase_if(stroke.points, [&](const CtlPoint& p) {
    if (b > last) return p.time > last + 1e-6 && p.time <= b + 1e-6;
    if (b < last) return p.time >= b - 1e-6 && p.time < last - 1e-6;
    return std::abs(p.time - b) <= 1e-6;
  });
  if (!erase_only) {
    int v = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * range_of(controller)));
    // One screen point of the lane is about 341 bend steps, so the centre would be hard to hit
    // exactly; 8400, for example, becomes 8192.
    if (controller == 128 && std::abs(v - 8192) < 300) v = 8192;
    // The pedal is drawn as a switch: 63 becomes 0 and 64 becomes 127.
    if (controller == 64) v = v >= 64 ? 127 : 0;
    const CtlPoint* before = nullptr;
    for (const CtlPoint& p : stroke.points)
      if (p.time < b && (before == nullptr || p.time >= before->time)) before = &p;
    // A point holds its value until the next one, so repeating the value of the point before `b`
    // would add nothing to the line.
    if (before == nullptr || before->value != v)
      stroke.points.push_back({b, static_cast<std::uint16_t>(v), controller});
  }
  // The sort is stable, so among points of equal time the one just added stays last and its value
  // wins in the merge below.
  std::stable_sort(stroke.points.begin(), stroke.points.end(),
                   [](const CtlPoint& a, const CtlPoint& c) { return a.time < c.time; });
  std::vector<CtlPoint> kept;
  for (const CtlPoint& p : stroke.points) {
    // Points less than a 64th of a beat after the last kept one merge into it, with the earlier
    // time and the later value: 40 at 1.00 and 52 at 1.01 become 52 at 1.00.
    if (!kept.empty() && p.time - kept.back().time < 1.0 / 64) {
      kept.back().value = p.value;
      continue;
    }
    kept.push_back(p);
  }
  stroke.points = std::move(kept);
  stroke.last_beat = b;
}

// `selection` must be sorted ascending, because it is looked up by binary search, and its indices
// count in the clip's note list.
void roll_lane(const views::ViewIo& io, PianoRollView& view, const std::vector<std::size_t>& selection,
               const RollGeometry& g, const model::Clip& clip, const std::vector<model::Note>& shown) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float x0 = g.r.left, x1 = g.r.right, lt = g.r.bottom - k_roll_lane_h, lb = g.r.bottom;
  p->AddRectFilled(v2(g.gl, lt), v2(x1, lb), col(k_lane_fill));
  p->AddLine(v2(g.gl, lt), v2(x1, lt), col(k_roll_rule));
  // The inverse of y_of below: 0 lies 3 points above the lane's bottom and 1 lies 48 points
  // higher. A pointer beyond either end gives that end.
  auto fraction_at = [&](float y) { return std::clamp((lb - 3 - y) / 48.0, 0.0, 1.0); };
  auto y_of = [&](double v, double range) { return lb - 3 - static_cast<float>(48 * v / range); };

  // The lane button and its menu.
  const widgets::Response button = widgets::sense("pr_lane", {x0, lt, g.gl, lb});
  p->AddRectFilled(v2(x0, lt), v2(g.gl, lb), col(button.hovered ? theme::k_chip : theme::k_bar));
  if (view.lane == k_velocity_lane)
    pw::caps(p, pw::k_left_center, "VEL", theme::k_text_faint, {x0 + 6, lt + 12});
  else
    pw::caps(p, pw::k_left_center, lane_label(view.lane), k_teal, {x0 + 6, lt + 12});
  pw::paint_text(p, pw::k_right_center, "\u25be", theme::k_text_faint, {g.gl - 6, lt + 12}, 9.0f);
  const std::set<std::uint8_t> used = clip_controllers(clip);
  if (!used.empty())
    pw::paint_text(p, pw::k_left_center, std::to_string(used.size()) + " ctl", theme::k_text_faint,
                   {x0 + 6, lt + 28}, 9.5f);
  widgets::hover_text(button, "Velocity, sustain pedal, pitch bend, mod wheel or another controller");
  if (button.clicked) ImGui::OpenPopup("pr_lane_menu");
  ImGui::SetNextWindowPos(v2(x0, lb));
  if (::app::widgets::begin_popup("pr_lane_menu")) {
    lane_menu(io, view, clip);
    ImGui::EndPopup();
  }

  const Rect lane{g.gl, lt, x1, lb};
  const Color c = g.colour;
  // Pending points go when another lane is picked, when the project's generation moves on, or
  // after 0.6 seconds, so an edit that never arrives does not stay on screen.
  if (view.pending_ctl &&
      (view.pending_ctl->controller != view.lane || view.pending_ctl->generation != io.snap.generation ||
       io.snap.frame_time - view.pending_ctl->sent_at > 0.6))
    view.pending_ctl.reset();
  p->PushClipRect(v2(lane.left, lane.top), v2(lane.right, lane.bottom), true);
  if (view.lane != k_velocity_lane) {
    const std::uint8_t n = view.lane;
    const PointerGesture ge = sense_gesture("pr_ctl" + std::to_string(n), lane, view.ctl_drag);
    // The stroke begins at the press, not where the drag threshold was passed, so the first
    // stretch is covered too. Beats before the clip start count as 0.
    if (ge.drag_start)
      view.ctl_stroke = CtlStroke{clip_points(clip, n), std::max(g.beat_at(ge.press.x), 0.0)};
    // Alt is read each frame, so one stroke can change between drawing and erasing.
    if (view.ctl_drag && view.ctl_stroke)
      stroke_step(*view.ctl_stroke, std::max(g.beat_at(ge.pointer.x), 0.0), fraction_at(ge.pointer.y), n,
                  ge.alt);
    // Sending sets the pending points before the lane picks what to draw, so the finished stroke
    // stays visible in this same frame.
    if (ge.drag_stop && view.ctl_stroke) {
      std::vector<CtlPoint> points = std::move(view.ctl_stroke->points);
      view.ctl_stroke.reset();
      send_ctl(io, view, clip, n, std::move(points));
    }
    const std::vector<CtlPoint> points = view.ctl_stroke    ? view.ctl_stroke->points
                                         : view.pending_ctl ? view.pending_ctl->points
                                                            : clip_points(clip, n);
    const double range = range_of(n);
    const float yd = widgets::hairline_at(y_of(default_of(n), range));  // one pixel row
    p->AddLine(v2(g.gl, yd), v2(x1, yd), col(theme::k_chip));
    const std::string label = model::Ctl::label(n);
    if (points.empty()) {
      std::string lower = label;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char ch) { return std::tolower(ch); });
      pw::paint_text(p, pw::k_left_center,
                     "No " + lower + " in this clip. Drag to draw; " +
                         std::string(shortcuts::modifier_name(shortcuts::Modifier::option)) + "-drag erases.",
                     theme::k_text_faint, {g.gl + 10, (lt + lb) / 2}, 10.5f);
    } else {
      const Color line = toward_white(c, 0.2f);
      const Color fill = theme::mix(k_lane_fill, c, 0.28f);
      for (std::size_t i = 0; i < points.size(); ++i) {
        const float xa = g.x_of(points[i].time);
        const float xb = i + 1 < points.size() ? g.x_of(points[i + 1].time) : x1;
        const float y = y_of(points[i].value, range);
        if (xb >= g.gl && xa <= x1) {
          // The fill spans value and base line in either direction, so a bend below the centre
          // fills downward from it.
          p->AddRectFilled(v2(xa, std::min(y, yd)), v2(xb, std::max(y, yd)), col(fill));
          p->AddLine(v2(xa, y), v2(xb, y), col(line), 1.5f);
          if (i > 0) p->AddLine(v2(xa, y_of(points[i - 1].value, range)), v2(xa, y), col(line), 1.5f);
          p->AddCircleFilled(v2(xa, y), 2, col(line));
        }
      }
    }
    widgets::hover_text(hovered_only(ge.hovered),
                        label + ": drag to draw, " +
                            std::string(shortcuts::modifier_name(shortcuts::Modifier::option)) +
                            "-drag to erase");
  } else {
    const PointerGesture ge = sense_gesture("pr_vel", lane, view.vel_drag);
    // The gesture slot is shared with other note edits, hence the check that it is free here and
    // the checks of its mode below.
    if (ge.drag_start && !view.gesture)
      view.gesture = NoteGesture{clip.notes, clip.notes, 0, 0, 0, GestureMode::Velocity};
    if (view.vel_drag && view.gesture && view.gesture->mode == GestureMode::Velocity) {
      // Maps the height to 1..127, with the middle giving 64. Zero is left out because a MIDI
      // note-on with velocity 0 means note-off.
      const auto vel = static_cast<std::uint8_t>(std::lround(fraction_at(ge.pointer.y) * 126 + 1));
      for (std::size_t k = 0; k < view.gesture->working.size(); ++k) {
        // With a selection, the sweep passes over unselected notes; without one it changes
        // whatever it meets.
        if (!selection.empty() && !std::binary_search(selection.begin(), selection.end(), k)) continue;
        model::Note& note = view.gesture->working[k];
        // Notes starting within 5 points of the pointer change, so all eligible notes of a chord
        // with one start get the same velocity.
        if (std::abs(g.x_of(note.start) - ge.pointer.x) <= 5) note.velocity = vel;
      }
    }
    if (ge.drag_stop && view.gesture && view.gesture->mode == GestureMode::Velocity) {
      NoteGesture gs = std::move(*view.gesture);
      view.gesture.reset();
      // A sweep that changed no velocity sends nothing.
      if (gs.working != gs.initial) send_notes(io, view, clip, std::move(gs.working), gs.initial);
    }
    const std::vector<model::Note>& notes =
        view.gesture && view.gesture->mode == GestureMode::Velocity ? view.gesture->working : shown;
    const Color stalk = toward_white(c, 0.15f);
    for (std::size_t k = 0; k < notes.size(); ++k) {
      const float x = g.x_of(notes[k].start);
      // A stalk's cap reaches 5 points right of its start, so notes just left of the edge are
      // still drawn and then clipped.
      if (x < g.gl - 4 || x > x1) continue;
      const float y = y_of(notes[k].velocity, 127);
      const ImU32 fill = std::binary_search(selection.begin(), selection.end(), k)
                             ? col(theme::rgb(0xf2, 0xf3, 0xf5))
                             : col(stalk);
      p->AddRectFilled(v2(x, y), v2(x + 3, lb - 3), fill);
      p->AddRectFilled(v2(x - 2, y - 1.5f), v2(x + 5, y + 1.5f), fill);
    }
  }
  p->PopClipRect();
  p->AddLine(v2(g.gl - 1, g.gt), v2(g.gl - 1, lb), col(k_roll_rule));
  if (view.lane != k_velocity_lane) return;

  // The chord names along the lane's top.
  p->PushClipRect(v2(lane.left, lane.top), v2(lane.right, lane.bottom), true);
  for (const current::ChordMark& chord : clip.chords) {
    const float xa = g.x_of(chord.at), xb = g.x_of(chord.at + chord.len);
    if (xb < g.gl || xa > x1) continue;
    std::vector<std::uint8_t> pitches;
    // Slightly late notes still count toward the chord: for one at beat 4, a note at 4.1 is taken
    // and one at 4.2 is not.
    for (const model::Note& n : shown)
      if (n.start >= chord.at - 1e-6 && n.start <= chord.at + 0.13) pitches.push_back(n.pitch);
    std::string text = chord.name;
    // With fewer than three pitches, or when they are not identified, the stored name stays. Since
    // the notes shown are used, the name follows them and not only the stored chord.
    if (pitches.size() >= 3)
      if (const auto named = theory::identify(pitches); named && *named != chord.name) text = *named;
    // Even a very short chord keeps a chip 7 points wide.
    const Rect chip{xa + 1, lt + 2, std::max(xb - 2, xa + 8), lt + 17};
    p->AddRectFilled(v2(chip.left, chip.top), v2(chip.right, chip.bottom),
                     col(theme::mix(theme::k_chip, c, 0.35f)), 3);
    pw::text_clipped(p, {chip.left + 5, chip.top, chip.right - 5, chip.bottom}, text, theme::k_text, 11.0f);
  }
  p->PopClipRect();
}

}  // namespace app::editors
