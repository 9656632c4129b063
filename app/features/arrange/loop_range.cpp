/*
 * Turns pointer input on the top strip of the ruler into edits of the loop range, and paints that
 * range over ruler and lanes. A drag starts in loop_begin, which picks a mode from what lies under
 * the press, is fed once per frame to loop_update, and ends in loop_end_args, whose result goes
 * out as one command. Until then the new range lives only in the LoopDrag kept in the arrangement
 * state, so painting reads the drag while there is one and the project otherwise.
 */
#include "app/features/arrange/loop_range.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"

namespace app::arrange {
namespace {

namespace theme = panels::theme;
constexpr float k_edge = 6;  // points either side of an edge that grab it
using ::app::widgets::col;

// An empty or reversed range counts as no loop; the margin of a microsecond absorbs rounding in
// the stored times.
bool has_loop(const model::Project& p) { return p.loop_end > p.loop_start + 0.000001; }

// `band` is any spot where a press draws a new loop. `none` is never returned by part_at; it marks
// a frame without hover.
enum class Part { none, start, end, body, band };

// Edges are tested before the body, so a loop narrower than the grab distance can still be
// resized. The nearer edge wins and a tie goes to the start: with edges at 100 and 104, x = 103
// gives the end and x = 102 the start. Shift only disables the body, not the edges.
Part part_at(const model::Project& p, const TimeView& view, float x, bool shift) {
  if (!has_loop(p)) return Part::band;
  const float xs = view.x(p.loop_start), xe = view.x(p.loop_end);
  const float ds = std::abs(x - xs), de = std::abs(x - xe);
  if (ds <= k_edge && de >= ds) return Part::start;
  if (de <= k_edge) return Part::end;
  if (xs < x && x < xe && !shift) return Part::body;
  return Part::band;
}

// Bars and beats count from 0 in the map and from 1 on screen. The small addition before the floor
// keeps a beat computed as 1.9999999 from showing as beat 2 instead of 3.
std::string position(const ::tempo::TempoMap& map, double t) {
  const ::tempo::BarPos bp = map.bar_beat_at_sec(t);
  return std::to_string(bp.bar + 1) + "." +
         std::to_string(static_cast<long>(std::floor(bp.in_bar + 0.000001)) + 1);
}

}  // namespace

LoopDrag loop_begin(const model::Project& p, const ::tempo::TempoMap& map, const TimeView& view, float x,
                    bool shift, const SnapFn& snap) {
  LoopDrag d;
  const double t = view.t(x);
  d.start_at_press = p.loop_start;
  switch (part_at(p, view, x, shift)) {
    case Part::start:
      d.mode = LoopDrag::Mode::start_edge;
      break;
    case Part::end:
      d.mode = LoopDrag::Mode::end_edge;
      break;
    case Part::body:
      d.mode = LoopDrag::Mode::move;
      // Measured once at the press, so the length in beats survives a move across tempo changes: 4
      // beats last 2 s at 120 BPM and 4 s at 60.
      d.beats = map.beats_between(p.loop_start, p.loop_end);
      break;
    default:
      d.mode = LoopDrag::Mode::draw;
      break;
  }
  if (d.mode == LoopDrag::Mode::draw) {
    // A drawn loop starts with zero length at the snapped press, which stays its fixed end for the
    // whole drag.
    d.anchor = d.a = d.b = snap(t);
  } else {
    // The anchor stays unsnapped because a move uses it to measure how far the pointer has
    // travelled; the edge modes don't read it.
    d.anchor = t;
    d.a = p.loop_start;
    d.b = p.loop_end;
  }
  return d;
}

// Expects a <= b on entry, and the draw and edge modes keep it so, swapping roles when the pointer
// crosses the fixed edge.
void loop_update(LoopDrag& d, const ::tempo::TempoMap& map, const TimeView& view, float x,
                 const SnapFn& snap) {
  const double t = view.t(x);
  switch (d.mode) {
    case LoopDrag::Mode::draw: {
      const double s = snap(t);
      d.a = std::min(d.anchor, s);
      d.b = std::max(d.anchor, s);
      break;
    }
    case LoopDrag::Mode::start_edge: {
      const double s = snap(t);
      // Dragging the start past the end turns the gesture into an end drag: with 4 to 8 and a
      // pointer at 10, the range becomes 8 to 10. The edge that was not grabbed stays at 8, also
      // when the pointer comes back.
      if (d.b < s) {
        d.mode = LoopDrag::Mode::end_edge;
        d.a = d.b;
        d.b = s;
      } else {
        d.a = s;
      }
      break;
    }
    case LoopDrag::Mode::end_edge: {
      const double s = snap(t);
      if (d.a > s) {
        d.mode = LoopDrag::Mode::start_edge;
        d.b = d.a;
        d.a = s;
      } else {
        d.b = s;
      }
      break;
    }
    case LoopDrag::Mode::move:
      // Offsets are taken from the start at the press, not from the last frame, so snapping errors
      // don't add up. Only the start is snapped; the end follows from the length in beats.
      d.a = snap(std::max(0.0, d.start_at_press + (t - d.anchor)));
      d.b = map.beat_to_sec(map.sec_to_beat(d.a) + d.beats);
      break;
  }
}

// Ranges of a millisecond or less send nothing, so a drag that ends where it began leaves the loop
// alone. An unchanged range is dropped only if the loop is already on; otherwise it is sent to
// switch it on.
std::optional<nlohmann::json> loop_end_args(const LoopDrag& d, const model::Project& p) {
  const double lo = std::min(d.a, d.b), hi = std::max(d.a, d.b);
  if (!(hi - lo > 0.001)) return std::nullopt;
  if (std::abs(lo - p.loop_start) <= 0.000001 && std::abs(hi - p.loop_end) <= 0.000001 && p.loop_enabled)
    return std::nullopt;
  return nlohmann::json{{"loop_start", time_arg(lo)}, {"loop_end", time_arg(hi)}, {"loop_enabled", true}};
}

std::string loop_tip(const ::tempo::TempoMap& map, double start, double end) {
  const ::tempo::BarPos a = map.bar_beat_at_sec(start), b = map.bar_beat_at_sec(end);
  std::string length;
  // Bars are counted only when both ends sit on a bar line: bar indices 4 and 8 give "4 bars",
  // shown from 5.1 to 9.1.
  if (a.in_bar < 0.0001 && b.in_bar < 0.0001) {
    const std::int64_t n = b.bar - a.bar;
    length = std::to_string(n) + (n == 1 ? " bar" : " bars");
  } else {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f beats", map.beats_between(start, end));
    length = buf;
  }
  return position(map, start) + " \u2013 " + position(map, end) + "  \u00b7  " + length;
}

bool loop_band(ArrangeState& st, const views::Snapshot& snapshot, views::CommandSink& sink, ImDrawList* p,
               const TimeView& view, float top, float bottom, const ::tempo::TempoMap& map,
               bool ruler_hovered, bool ruler_held, bool ruler_clicked, bool ruler_double) {
  const model::Project& project = snapshot.project;
  const ImGuiIO& io = ImGui::GetIO();
  const float lanes_left = view.lanes.left, right = view.lanes.right;
  // The zone is 15 points high, a little more than the painted band. Gestures test it with the
  // press position, so a drag may leave the zone and still go on.
  auto in_zone = [&](ImVec2 at) {
    return at.y >= top && at.y < top + 15 && at.x >= lanes_left && at.x <= right;
  };
  const SnapRule rule{st.shared.snap, st.shared.grid, view.zoom};
  // Alt is read at each call, so pressing or releasing it in mid-drag takes effect at once.
  const SnapFn snap = [&](double t) { return snap_clip_time(rule, project, io.KeyAlt, t); };
  bool owns = false;

  // Double-click switches the loop on or off.
  if (ruler_double && has_loop(project) && in_zone(io.MousePos) &&
      io.MousePos.x >= view.x(project.loop_start) - k_edge &&
      io.MousePos.x <= view.x(project.loop_end) + k_edge) {
    sink.send("transport_set", {{"loop_enabled", !project.loop_enabled}});
    owns = true;
  }
  // Gesture start, update, end.
  if (!st.loop_drag && ruler_held && ImGui::IsMouseDragging(ImGuiMouseButton_Left) &&
      in_zone(io.MouseClickedPos[0]))
    st.loop_drag = loop_begin(project, map, view, io.MouseClickedPos[0].x, io.KeyShift, snap);
  if (st.loop_drag) {
    owns = true;
    if (ImGui::IsMousePosValid()) loop_update(*st.loop_drag, map, view, io.MousePos.x, snap);
    // The toolkit has one hand shape; it stands for the grabbing hand of a move.
    ImGui::SetMouseCursor(st.loop_drag->mode == LoopDrag::Mode::draw   ? ImGuiMouseCursor_TextInput
                          : st.loop_drag->mode == LoopDrag::Mode::move ? ImGuiMouseCursor_Hand
                                                                       : ImGuiMouseCursor_ResizeEW);
    // The arguments must be built before the reset, which destroys the drag they are read from.
    if (!ruler_held || !io.MouseDown[0]) {
      if (auto args = loop_end_args(*st.loop_drag, project)) sink.send("transport_set", std::move(*args));
      st.loop_drag.reset();
    }
  }
  // Claims a plain press too, before it has become a drag, so that the ruler doesn't seek on it.
  if ((ruler_held || ruler_clicked) && in_zone(io.MouseClickedPos[0])) owns = true;

  // Hover.
  Part hovered = Part::none;
  if (!st.loop_drag && ruler_hovered && in_zone(io.MousePos)) {
    // Shift changes what a press does, not what the pointer is over: only the hand goes.
    hovered = part_at(project, view, io.MousePos.x, false);
    const char* tip =
        hovered == Part::start ? "Drag to move the loop start (Alt: off the grid)"
        : hovered == Part::end ? "Drag to move the loop end (Alt: off the grid)"
        : hovered == Part::body
            ? "Drag to move the loop \u00b7 Shift-drag draws a new one \u00b7 double-click turns it on or off"
            : "Drag to draw a loop";
    if (hovered == Part::start || hovered == Part::end) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    if (hovered == Part::body && !io.KeyShift) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ::app::widgets::tooltip(tip);
  }

  // Drawing.
  double s = project.loop_start, e = project.loop_end;
  if (st.loop_drag)
    s = std::min(st.loop_drag->a, st.loop_drag->b), e = std::max(st.loop_drag->a, st.loop_drag->b);
  // Leaves before the clip rectangle is pushed, so push and pop stay paired.
  if (!(s < e)) return owns;
  // A drag is painted as switched on even over a disabled loop, because letting go enables it.
  const bool lit = project.loop_enabled || st.loop_drag.has_value();
  const float xs = view.x(s), xe = view.x(e);
  p->PushClipRect(ImVec2(lanes_left, top), ImVec2(right, bottom), true);
  const ImU32 band = !lit                    ? col(theme::k_chip_hover)
                     : hovered == Part::body ? col(theme::rgb(0xc8, 0x9a, 0x52))
                                             : theme::packed(theme::k_accent, 216);
  p->AddRectFilled(ImVec2(xs, top), ImVec2(xe, top + 11), band);
  // Each handle is an upright with a short foot, both reaching inwards, so they stay inside the
  // range.
  auto handle = [&](bool start, bool hot) {
    const float w = hot ? 3.0f : 2.0f;
    const ImU32 c = hot ? IM_COL32_WHITE : col(lit ? theme::rgb(0xf0, 0xce, 0x99) : theme::k_text_faint);
    if (start) {
      p->AddRectFilled(ImVec2(xs, top), ImVec2(xs + w, top + 14), c);
      p->AddRectFilled(ImVec2(xs, top + 11), ImVec2(xs + 6, top + 13), c);
    } else {
      p->AddRectFilled(ImVec2(xe - w, top), ImVec2(xe, top + 14), c);
      p->AddRectFilled(ImVec2(xe - 6, top + 11), ImVec2(xe, top + 13), c);
    }
  };
  const bool drag_start = st.loop_drag && st.loop_drag->mode == LoopDrag::Mode::start_edge;
  const bool drag_end = st.loop_drag && st.loop_drag->mode == LoopDrag::Mode::end_edge;
  handle(true, drag_start || (!st.loop_drag && hovered == Part::start));
  handle(false, drag_end || (!st.loop_drag && hovered == Part::end));
  if (lit) {
    const float lt = view.lanes.top;
    p->AddRectFilled(ImVec2(xs, lt), ImVec2(xe, bottom), theme::packed(theme::k_accent, 8));
    // The edges lie wherever the zoom puts them: each line on one whole pixel column.
    const float ls = ::app::widgets::hairline_at(xs), le = ::app::widgets::hairline_at(xe);
    p->AddLine(ImVec2(ls, lt), ImVec2(ls, bottom), theme::packed(theme::k_accent, 89), 1);
    p->AddLine(ImVec2(le, lt), ImVec2(le, bottom), theme::packed(theme::k_accent, 89), 1);
  }
  p->PopClipRect();
  if (st.loop_drag) {
    const std::string text = loop_tip(map, s, e);
    // Estimates the width from the number of characters, not bytes, since the dash and the dot
    // take several bytes in UTF-8. A tip of 20 characters gets 20 * 6.2 + 16 = 140 points.
    const float w = static_cast<float>(util::char_count(text)) * 6.2f + 16;
    // The upper bound is raised to the lower one for lanes narrower than the tip, since std::clamp
    // is undefined when its bounds are reversed.
    const float left =
        std::clamp((xs + xe) / 2 - w / 2, lanes_left + 2, std::max(right - w - 2, lanes_left + 2));
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    fg->PushClipRect(ImVec2(lanes_left, top), ImVec2(right, view.lanes.top + 40), true);
    fg->AddRectFilled(ImVec2(left, top + 33), ImVec2(left + w, top + 49), col(theme::k_window), 3);
    ::app::widgets::hairline_outline(fg, {left, top + 33, left + w, top + 49},
                                     theme::packed(theme::k_accent, 153), 3);
    panels::widgets::paint_text(fg, panels::widgets::k_left_center, text, theme::k_text, {left + 7, top + 41},
                                10.0f);
    fg->PopClipRect();
  }
  return owns;
}

}  // namespace app::arrange
