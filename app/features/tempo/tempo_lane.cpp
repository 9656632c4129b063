/*
 * Draws the tempo lane and handles its gestures, all in one call per frame. It takes the points
 * from the project, puts a dragged point's new values into a copy, and builds one map from each
 * list. The header, curve, flags and points are drawn from the copy, so a drag shows at once,
 * while pointer positions for tempo points are converted with the committed map. A drag lives in
 * the arrange state across frames and sends its command only on release. Flags are sensed before
 * the lane, and the points are drawn after the gestures because they need to know which one is
 * hovered.
 */
#include "app/features/tempo/tempo_lane.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/tempo/ruler_paint.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "ui/view_calc/ruler_grid.h"

namespace app::tempo_ui {
namespace {

namespace theme = panels::theme;
using ::app::widgets::col;
using theme::rgb;
constexpr theme::Color k_meter = rgb(0x4f, 0xb3, 0xc8);

::tempo::TempoMap map_from(const std::vector<::tempo::TempoPoint>& points, const model::Project& p) {
  // The copy keeps the project's meter changes and replaces only the points, so both maps of a
  // frame agree on the meters. The base tempo is the first point's, or the project's when there
  // are no points.
  model::TempoTrack track = p.tempo;
  track.points = points;
  return ::tempo::TempoMap(p.time_sig, track, points.empty() ? p.bpm : points.front().bpm);
}

std::string one_decimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

std::string format_trimmed(double v) { return short_number(v); }

// Rounds to steps of 1 / `per_unit`: 121.3 with 2 gives 243 halves, which is 121.5, and with 10 it
// stays 121.3.
double round_per(double v, double per_unit) { return std::round(v * per_unit) / per_unit; }

TempoScale tempo_scale(const std::vector<::tempo::TempoPoint>& points, float lane_top, float lane_bottom) {
  double lo = 1e9, hi = -1e9;
  // The start values lie outside the usable tempi, so the first point sets both ends. Without
  // points, 120 stands in for them.
  for (const ::tempo::TempoPoint& p : points) lo = std::min(lo, p.bpm), hi = std::max(hi, p.bpm);
  if (points.empty()) lo = hi = 120;
  // A quarter of the spread, but at least 12, so a single tempo still gets a range. One point at
  // 120 gives 105 to 135; points at 80 and 160 give a pad of 20 and 60 to 180.
  const double pad = std::max((hi - lo) / 4, 12.0);
  TempoScale s;
  s.top = std::ceil((hi + pad) / 5) * 5;
  // The lower end stops at 20, which is also the lowest tempo a drag can set.
  s.bottom = std::max(20.0, std::floor((lo - pad) / 5) * 5);
  // The insets leave room above the curve and a little below it, so points at either end of the
  // scale are not drawn on the lane's edge.
  s.plot_top = lane_top + 13;
  s.plot_bottom = lane_bottom - 6;
  return s;
}

std::optional<double> dragged_point_beat(const std::vector<::tempo::TempoPoint>& committed, std::size_t index,
                                         double beat) {
  if (index >= committed.size()) return std::nullopt;
  if (index == 0) return 0.0;
  // A point keeps a quarter beat from each neighbour, so a drag cannot reorder the points. Between
  // neighbours at 4 and 8, a pointer at 9 gives 7.75.
  const double lo = committed[index - 1].beat + 0.25;
  // Neighbours closer than half a beat would put the upper limit below the lower one, which
  // `std::clamp` does not allow, so it is raised to `lo`. The last point has no upper limit.
  const double hi = index + 1 < committed.size() ? std::max(committed[index + 1].beat - 0.25, lo) : HUGE_VAL;
  return std::clamp(beat, lo, hi);
}

std::vector<::tempo::TempoPoint> lane_points(const model::Project& p) {
  // A project without points is shown as one held point at its own tempo. The list is therefore
  // never empty, and the curve relies on that when it reads the first and last points.
  if (p.tempo.points.empty()) return {::tempo::TempoPoint{0, p.bpm, false}};
  return p.tempo.points;
}

namespace {

// What every part of one frame of the tempo lane reads: the points as committed and as shown
// (a drag's point moved), their maps, the lane's scale and its rectangles.
struct TempoFrame {
  // The frame holds references to the caller's objects, so it must not outlive the call that
  // builds it.
  const views::ViewIo& vio;
  arrange::ArrangeState& st;
  const arrange::TimeView& view;
  const model::Project& project;
  ImDrawList* p;
  panels::Rect hr, tr;
  const std::vector<::tempo::TempoPoint>& committed_points;
  const std::vector<::tempo::TempoPoint>& points;
  const ::tempo::TempoMap& committed;
  const ::tempo::TempoMap& preview;
  const TempoScale& scale;
  arrange::SnapRule rule;

  // The position goes through the preview map, so changing one point's tempo also moves the points
  // after it on screen.
  float point_x(const ::tempo::TempoPoint& pt) const { return view.x(preview.beat_to_sec(pt.beat)); }
  std::optional<std::size_t> hit_point(panels::Vec2 at) const {
    // Searched from the last point back, because later points are painted on top and should answer
    // first where two overlap. The test before the decrement ends the loop at 0 without wrapping.
    for (std::size_t k = points.size(); k-- > 0;) {
      const float dx = point_x(points[k]) - at.x, dy = scale.y(points[k].bpm) - at.y;
      // A round target of 8 points, larger than the painted square, which reaches 4.5 from its
      // centre at most.
      if (std::hypot(dx, dy) <= 8) return k;
    }
    return std::nullopt;
  }
  double pointer_time(float x) const {
    return arrange::snap_clip_time(rule, project, ImGui::GetIO().KeyAlt, view.t(x));
  }
};

// Header.
void tempo_header(const TempoFrame& f) {
  ImDrawList* p = f.p;
  const panels::Rect hr = f.hr;
  p->AddRectFilled(ImVec2(hr.left, hr.top), ImVec2(hr.right, hr.bottom), col(theme::k_bar));
  p->AddLine(ImVec2(hr.left, hr.bottom - 1), ImVec2(hr.right, hr.bottom - 1), col(theme::k_line));
  p->AddRectFilled(ImVec2(hr.left, hr.top), ImVec2(hr.left + 5, hr.bottom),
                   theme::packed(theme::k_accent, 140));
  {
    // The caption "TEMPO · METER": the small capitals are laid out per byte, so the dot is
    // painted between its two words.
    const panels::Rect tempo_word = panels::widgets::caps(p, panels::widgets::k_left_center, "TEMPO",
                                                          theme::k_text_dim, {hr.left + 13, hr.top + 13});
    const panels::Rect dot =
        panels::widgets::paint_text(p, panels::widgets::k_left_center, "\u00b7", theme::k_text_dim,
                                    {tempo_word.right + 4, hr.top + 13}, 9.5f);
    panels::widgets::caps(p, panels::widgets::k_left_center, "METER", theme::k_text_dim,
                          {dot.right + 4, hr.top + 13});
  }
  // A position before zero reads the tempo and meter at the start.
  const double at = std::max(f.vio.snap.transport.position, 0.0);
  panels::widgets::paint_text(p, panels::widgets::k_left_center, one_decimal(f.preview.bpm_at_sec(at)),
                              theme::k_text, {hr.left + 13, hr.bottom - 17}, 15.0f, theme::Face::mono);
  const ::tempo::Sig sig = f.preview.sig_at_beat(f.preview.sec_to_beat(at));
  panels::widgets::paint_text(p, panels::widgets::k_left_center,
                              "bpm   " + std::to_string(sig.first) + "/" + std::to_string(sig.second),
                              theme::k_text_dim, {hr.left + 66, hr.bottom - 16}, 10.5f);
  const std::size_t n = f.points.size(), m = f.project.tempo.sigs.size();
  // The hint shows only while there is nothing but one tempo. Otherwise the counts are given, such
  // as "2 points" and "1 meter change".
  const std::string summary = n == 1 && m == 0
                                  ? "one tempo  \u00b7  double-click the lane to add a point"
                                  : std::to_string(n) + " point" + (n == 1 ? "" : "s") + "  \u00b7  " +
                                        std::to_string(m) + " meter change" + (m == 1 ? "" : "s");
  panels::widgets::text_clipped(p, {hr.left + 104, hr.top + 6, hr.right - 30, hr.top + 20}, summary,
                                theme::k_text_faint, 9.5f);
  // The two ends of the scale stand beside the top and bottom guides, so they change when a drag
  // widens the range.
  panels::widgets::paint_text(p, panels::widgets::k_right_center, format_trimmed(std::round(f.scale.top)),
                              theme::k_text_faint, {hr.right - 6, f.scale.plot_top + 1}, 8.5f,
                              theme::Face::mono);
  panels::widgets::paint_text(p, panels::widgets::k_right_center, format_trimmed(std::round(f.scale.bottom)),
                              theme::k_text_faint, {hr.right - 6, f.scale.plot_bottom - 1}, 8.5f,
                              theme::Face::mono);
}

// Timeline: background, guides, bar lines.
void tempo_timeline(const TempoFrame& f) {
  ImDrawList* p = f.p;
  const panels::Rect tr = f.tr;
  const TempoScale& scale = f.scale;
  p->AddRectFilled(ImVec2(tr.left, tr.top), ImVec2(tr.right, tr.bottom), col(theme::k_panel));
  p->AddLine(ImVec2(tr.left, tr.bottom - 1), ImVec2(tr.right, tr.bottom - 1), col(theme::k_line));
  // Each guide on one pixel row (the middle falls between two rows of the 54-point lane).
  for (const auto& [y, alpha] :
       {std::pair{scale.plot_top, 11}, std::pair{(scale.plot_top + scale.plot_bottom) / 2, 7},
        std::pair{scale.plot_bottom, 11}}) {
    const float gy = ::app::widgets::hairline_at(y);
    p->AddLine(ImVec2(tr.left, gy), ImVec2(tr.right, gy), IM_COL32(255, 255, 255, alpha));
  }
  // Far left of any real position, so the first bar line is not measured against an earlier one.
  float last = -1e30f;
  const arrange::TimeView& view = f.view;
  paint_bar_lines(
      f.preview, p, {tr.left, tr.top, tr.right, tr.bottom}, [&view](double t) { return view.x(t); }, last,
      std::max(view.t(tr.left), 0.0), view.t(tr.right));
}

// The curve: steps for held tempi, straight segments for ramps, filled underneath.
void tempo_curve(const TempoFrame& f) {
  ImDrawList* p = f.p;
  const panels::Rect tr = f.tr;
  const std::vector<::tempo::TempoPoint>& points = f.points;
  const TempoScale& scale = f.scale;
  std::vector<ImVec2> poly;
  // The line starts at the lane's left edge, or at the first point if that is further left, so the
  // first tempo also fills the space before its point.
  poly.emplace_back(std::min(f.point_x(points[0]), tr.left), scale.y(points[0].bpm));
  for (std::size_t k = 0; k < points.size(); ++k) {
    poly.emplace_back(f.point_x(points[k]), scale.y(points[k].bpm));
    // A held tempo needs a second vertex, at the next point's x but its own height, to make a
    // step. For 120 held until 140 the line runs level at 120 and then straight up; a ramp leaves
    // the vertex out and becomes a slope.
    if (k + 1 < points.size() && !points[k].ramp)
      poly.emplace_back(f.point_x(points[k + 1]), scale.y(points[k].bpm));
  }
  // The last tempo runs on to 2 points past the right edge, where the lane's clip hides the end of
  // the line.
  poly.emplace_back(std::max(tr.right, f.point_x(points.back())) + 2, scale.y(points.back().bpm));
  ::app::widgets::fill_under_curve(p, poly, tr.bottom, theme::packed(theme::k_accent, 51),
                                   theme::packed(theme::k_accent, 5));
  p->AddPolyline(poly.data(), static_cast<int>(poly.size()), col(theme::k_accent), 0, 1.5f);
}

// Starting meter chip.
void starting_meter_chip(const TempoFrame& f) {
  const panels::Rect tr = f.tr;
  const float x0 = f.view.x(0);
  // The chip belongs to the start of the song, so it is left out once that has scrolled away. One
  // point of slack keeps it when rounding puts the start just left of the edge.
  if (x0 < tr.left - 1 || x0 >= tr.right) return;
  const std::string text =
      std::to_string(f.project.time_sig.first) + "/" + std::to_string(f.project.time_sig.second);
  const float w = panels::widgets::text_width(text, 9.0f, theme::Face::mono) + 9;
  f.p->AddRectFilled(ImVec2(x0 + 1, tr.top + 2), ImVec2(x0 + 1 + w, tr.top + 14), col(rgb(0x25, 0x3c, 0x43)),
                     2);
  panels::widgets::paint_text(f.p, panels::widgets::k_left_center, text, theme::k_text_dim,
                              {x0 + 5, tr.top + 8}, 9.0f, theme::Face::mono);
}

// One meter change's flag: painted at its bar (at the drag's bar while dragged, with the bar
// beside it); a click opens its menu, a drag moves it to another bar.
void meter_flag(const TempoFrame& f, const ::tempo::SigPoint& change) {
  arrange::ArrangeState& st = f.st;
  ImDrawList* p = f.p;
  const panels::Rect tr = f.tr;
  // The drag names its flag by the bar it came from. The project keeps the change at that bar
  // until the release sends a command, so the match holds through the drag.
  const bool dragged = st.meter_flag_drag && st.meter_flag_drag->source == change.bar;
  const std::uint32_t bar = dragged ? st.meter_flag_drag->target : change.bar;
  // Placed through the preview map, so flags move along while a tempo point is dragged.
  const float x = f.view.x(f.preview.bar_to_sec(bar));
  // A flag reaches right from its bar, so it is still drawn with its bar up to 60 points left of
  // the lane.
  if (x < tr.left - 60 || x > tr.right) return;
  const std::string label = std::to_string(change.sig.first) + "/" + std::to_string(change.sig.second);
  const float w = panels::widgets::text_width(label, 10.0f, theme::Face::mono);
  // Only the part of a flag inside the lane takes the pointer, so one scrolled past the left
  // edge does not answer over the header; a flag being dragged keeps its whole rectangle, so
  // the drag holds when its bar passes the edge.
  panels::Rect hit{x - 3, tr.top, x + w + 14, tr.top + 16};
  if (!dragged) hit = {std::max(hit.left, tr.left), hit.top, std::min(hit.right, tr.right), hit.bottom};
  // The id uses the bar the change is stored at, not the target, so the toolkit sees the same held
  // item while the flag moves.
  const widgets::Response res = widgets::sense("meter_flag" + std::to_string(change.bar), hit);
  const bool hot = res.hovered || dragged;
  // At rest the flag's line is one pixel column wide.
  const float line_x = hot ? x : ::app::widgets::hairline_at(x);
  p->AddLine(ImVec2(line_x, tr.top), ImVec2(line_x, tr.bottom),
             IM_COL32(k_meter.r, k_meter.g, k_meter.b, hot ? 229 : 140), hot ? 1.5f : 1.0f);
  p->AddRectFilled(ImVec2(x, tr.top + 1), ImVec2(x + w + 11, tr.top + 15),
                   col(theme::mix(theme::k_panel, k_meter, hot ? 0.75f : 0.45f)), 3,
                   ImDrawFlags_RoundCornersRight);
  if (hot)
    p->AddRect(ImVec2(::app::widgets::hairline_at(x), ::app::widgets::hairline_at(tr.top + 1)),
               ImVec2(::app::widgets::hairline_at(x + w + 11), ::app::widgets::hairline_at(tr.top + 15)),
               IM_COL32(255, 255, 255, 140), 3, ImDrawFlags_RoundCornersRight);
  panels::widgets::paint_text(p, panels::widgets::k_left_center, label, theme::k_text, {x + 5, tr.top + 8},
                              10.0f, theme::Face::mono);
  if (dragged) {
    const std::string b = "bar " + std::to_string(bar + 1);
    const float bw = panels::widgets::text_width(b, 9.5f, theme::Face::mono) + 10;
    p->AddRectFilled(ImVec2(x + w + 15, tr.top + 1), ImVec2(x + w + 15 + bw, tr.top + 15),
                     IM_COL32(0, 0, 0, 200), 2);
    panels::widgets::paint_text(p, panels::widgets::k_left_center, b, theme::k_text, {x + w + 20, tr.top + 8},
                                9.5f, theme::Face::mono);
  }
  const std::string menu = "meter_flag_menu" + std::to_string(change.bar);
  // A release that ends a drag must not open the menu as well.
  if (res.clicked && !dragged && !ImGui::IsMouseDragging(ImGuiMouseButton_Left))
    ImGui::OpenPopup(menu.c_str());
  if (::app::widgets::begin_popup(menu.c_str())) {
    f.vio.requests.meter_flag_menu(change.sig, change.bar);
    ImGui::EndPopup();
  }
  // The toolkit has one hand shape: it stands for the open hand over a flag and the grabbing
  // hand while one is dragged.
  if (res.hovered && !st.meter_flag_drag) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ::app::widgets::tooltip(fmt::format(
        "{} from bar {}: click to change or remove it, drag it to another bar", label, change.bar + 1));
  }
  if (dragged) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Source and target start out equal, so a drag let go before it reaches another bar sends
  // nothing.
  if (res.held && !st.meter_flag_drag && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
    st.meter_flag_drag = MeterFlagDrag{change.bar, change.bar};
  // `dragged` was read before the drag could begin above, so the target starts to follow the
  // pointer in the next frame.
  if (dragged && res.held && ImGui::IsMousePosValid()) {
    const ::tempo::BarPos bp = f.preview.bar_beat_at_sec(std::max(0.0, f.view.t(ImGui::GetIO().MousePos.x)));
    // Past the middle of a bar the next one is taken. In 4/4, 2.5 beats into a bar gives the next
    // bar, while exactly 2 stays.
    std::int64_t target = bp.bar + (bp.in_bar > bp.num / 2.0 ? 1 : 0);
    // Bars count from 0 here, and the lowest target is the second bar; the first bar's meter is
    // the project's own, shown by the chip.
    st.meter_flag_drag->target = static_cast<std::uint32_t>(std::max<std::int64_t>(target, 1));
  } else if (dragged && !res.held) {
    // The drag is copied out before it is reset, because the command still needs both bars. A move
    // from index 4 to 7 sends `from` 5 and `bar` 8.
    const MeterFlagDrag d = *st.meter_flag_drag;
    st.meter_flag_drag.reset();
    if (d.target != d.source) f.vio.sink.send("meter_set", {{"bar", d.target + 1}, {"from", d.source + 1}});
  }
}

// A point dragged to the pointer: the first stays at the start, the others between their
// neighbours; the tempo in 0.5 bpm steps (0.1 with Alt).
void drag_tempo_point(const TempoFrame& f, panels::Vec2 mouse) {
  // Call only while a drag exists; the optional is read without a test.
  TempoDrag& d = *f.st.tempo_drag;
  // The pointer is converted with the committed map. The preview already contains the moved point,
  // so using it would feed each movement back into the next beat.
  const std::optional<double> beat =
      dragged_point_beat(f.committed_points, d.index, f.committed.sec_to_beat(f.pointer_time(mouse.x)));
  // The point has gone from a newer snapshot: the drag holds what it had.
  if (!beat) return;
  // Limited to 20 to 400 before rounding. Both are whole numbers, so rounding cannot leave the
  // range.
  const double bpm =
      round_per(std::clamp(f.scale.bpm_at(mouse.y), 20.0, 400.0), ImGui::GetIO().KeyAlt ? 10 : 2);
  // Once set, the flag stays set, even if the point returns to where it began. Tiny rounding
  // differences do not count as a change.
  if (std::max(std::abs(*beat - d.beat), std::abs(bpm - d.bpm)) > 1e-9) d.changed = true;
  d.beat = *beat;
  d.bpm = bpm;
}

// Gestures on the timeline: a point's drag, its menu, a double click that adds a point.
// Returns the point under the pointer (or the one dragged).
std::optional<std::size_t> tempo_gestures(const TempoFrame& f) {
  arrange::ArrangeState& st = f.st;
  const ImGuiIO& io = ImGui::GetIO();
  const widgets::Response lane = widgets::sense("tempo_lane", f.tr);
  const panels::Vec2 mouse{io.MousePos.x, io.MousePos.y};
  std::optional<std::size_t> hovered;
  // During a drag the dragged point counts as hovered wherever the pointer is, so its highlight
  // does not flicker or jump to a neighbour.
  if (!st.tempo_drag && lane.hovered) hovered = f.hit_point(mouse);
  if (st.tempo_drag) hovered = st.tempo_drag->index;
  if (lane.held && !st.tempo_drag && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    // The toolkit reports a drag only after the pointer has travelled a little, so the point is
    // looked up where the button went down. A drag begun on empty lane finds none and moves
    // nothing.
    const ImVec2 o = io.MouseClickedPos[0];
    if (const auto k = f.hit_point({o.x, o.y}))
      st.tempo_drag = TempoDrag{*k, f.points[*k].beat, f.points[*k].bpm, false};
  }
  // While the mouse position is not valid the drag keeps its last values, and it ends only when
  // the lane is no longer held.
  if (st.tempo_drag && lane.held && ImGui::IsMousePosValid()) {
    drag_tempo_point(f, mouse);
  } else if (st.tempo_drag && !lane.held) {
    // Copied first, since the reset clears the drag that the command is built from.
    const TempoDrag d = *st.tempo_drag;
    st.tempo_drag.reset();
    if (d.changed) {
      nlohmann::json args{{"index", d.index}, {"bpm", d.bpm}};
      // The first point stays at beat 0, so only its tempo is sent. For others the beat is rounded
      // to 1/10000, so 3.33333 goes out as 3.3333.
      if (d.index != 0) args["qn"] = round_per(d.beat, 10000);
      f.vio.sink.send_threaded("tempo_point_set", std::move(args));
    }
  }
  // The menu receives the point under the pointer, if any, with the snapped beat and the tempo in
  // half steps, so an entry can act on a point or on the empty place.
  if (lane.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && ImGui::IsMousePosValid())
    menu::open_tempo_lane_menu(f.st.tempo_lane_menu,
                               {f.hit_point(mouse), f.committed.sec_to_beat(f.pointer_time(mouse.x)),
                                round_per(std::clamp(f.scale.bpm_at(mouse.y), 20.0, 400.0), 2)});
  f.vio.requests.tempo_lane_menus(f.st.tempo_lane_menu);
  // Open hand over a point, grabbing hand while one is dragged (the toolkit's one hand shape).
  if (hovered && (st.tempo_drag || lane.hovered)) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // On an existing point a double click adds nothing. The command carries no index here, unlike
  // the one at the end of a drag.
  if (lane.double_clicked && ImGui::IsMousePosValid() && !f.hit_point(mouse)) {
    const double beat = round_per(f.committed.sec_to_beat(f.pointer_time(mouse.x)), 10000);
    const double bpm = round_per(std::clamp(f.scale.bpm_at(mouse.y), 20.0, 400.0), 2);
    f.vio.sink.send_threaded("tempo_point_set", {{"qn", beat}, {"bpm", bpm}});
  }
  return hovered;
}

// Points and labels.
void tempo_points(const TempoFrame& f, std::optional<std::size_t> hovered) {
  ImDrawList* p = f.p;
  const panels::Rect tr = f.tr;
  const std::vector<::tempo::TempoPoint>& points = f.points;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const float x = f.point_x(points[k]), y = f.scale.y(points[k].bpm);
    // The margin of 8 keeps a square that is cut by the lane's edge, and skips those wholly
    // outside.
    if (x < tr.left - 8 || x > tr.right + 8) continue;
    const bool hot = hovered && *hovered == k;
    const float hs = hot ? 4.5f : 3.5f;
    p->AddRectFilled(ImVec2(x - hs, y - hs), ImVec2(x + hs, y + hs),
                     hot ? IM_COL32_WHITE : col(theme::k_accent), 1);
    ::app::widgets::hairline_outline(p, {x - hs, y - hs, x + hs, y + hs}, col(theme::k_line), 1);
    // A label needs more than 46 points before the next point, or it would run into it. Crowded
    // points show theirs only while hovered or dragged.
    const bool next_far = k + 1 >= points.size() || f.point_x(points[k + 1]) - x > 46;
    if (hot || next_far) {
      std::string text = format_trimmed(std::round(points[k].bpm * 10) / 10);
      // The arrow marks a ramp, and the last point has nothing to ramp to.
      if (points[k].ramp && k + 1 < points.size()) text += " \u2197";
      // The label normally sits above the point. Near the top it goes below, clear of the meter
      // flags: with the lane's top at 0, a point at y 30 has its label at 39, and one at y 40 at
      // 32.
      const float ly = y - 9 <= tr.top + 24 ? y + 9 : y - 8;
      panels::widgets::paint_text(p, panels::widgets::k_left_center, text,
                                  hot ? theme::k_text : theme::k_text_dim, {x + 7, ly}, 9.5f,
                                  theme::Face::mono);
    }
  }
}

// The dragged point's tempo and bar, beside it.
void tempo_drag_readout(const TempoFrame& f) {
  const arrange::ArrangeState& st = f.st;
  const panels::Rect tr = f.tr;
  // Call only while a drag exists; `tempo_lane` tests for it after the gestures, which may just
  // have ended it.
  const double b = st.tempo_drag->beat;
  const ::tempo::BarPos bp = f.preview.bar_pos(b);
  // Bar and beat are counted from 1, so bar index 4 with 2 beats passed reads "5.3". The small
  // addition stops a beat computed as 1.9999999999 from reading one too low.
  const std::string text = one_decimal(st.tempo_drag->bpm) + " bpm  \u00b7  " + std::to_string(bp.bar + 1) +
                           "." + std::to_string(static_cast<long>(std::floor(bp.in_bar + 1e-9)) + 1);
  // The index is held to the last point in case a newer snapshot has fewer. Near the right edge
  // the box stops 120 points short of it, so the text stays in view.
  const float left =
      std::min(f.point_x(f.points[std::min(st.tempo_drag->index, f.points.size() - 1)]) + 12, tr.right - 120);
  const float w = static_cast<float>(text.size()) * 6 + 10;
  f.p->AddRectFilled(ImVec2(left, tr.top + 1), ImVec2(left + w, tr.top + 14), IM_COL32(0, 0, 0, 200), 2);
  panels::widgets::paint_text(f.p, panels::widgets::k_left_center, text, theme::k_text,
                              {left + 5, tr.top + 7.5f}, 9.5f, theme::Face::mono);
}

}  // namespace

void tempo_lane(const views::ViewIo& vio, arrange::ArrangeState& st, panels::Rect hr, panels::Rect tr,
                const arrange::TimeView& view) {
  // A lane squeezed below 4 points high is neither drawn nor sensed, and a drag under way stays in
  // the state.
  if (tr.height() < 4) return;
  const model::Project& project = vio.snap.project;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const std::vector<::tempo::TempoPoint> committed_points = lane_points(project);
  std::vector<::tempo::TempoPoint> points = committed_points;
  // The index comes from an earlier frame, and the project may have lost that point since; the
  // drag then changes nothing on screen.
  if (st.tempo_drag && st.tempo_drag->index < points.size()) {
    points[st.tempo_drag->index].beat = st.tempo_drag->beat;
    points[st.tempo_drag->index].bpm = st.tempo_drag->bpm;
  }
  const ::tempo::TempoMap committed = map_from(committed_points, project);
  const ::tempo::TempoMap preview = map_from(points, project);
  // The scale follows the shown points, so dragging one beyond the others widens the range while
  // the drag goes on.
  const TempoScale scale = tempo_scale(points, tr.top, tr.bottom);
  const TempoFrame f{vio,
                     st,
                     view,
                     project,
                     p,
                     hr,
                     tr,
                     committed_points,
                     points,
                     committed,
                     preview,
                     scale,
                     arrange::SnapRule{st.shared.snap, st.shared.grid, view.zoom}};

  tempo_header(f);
  // From here on everything is cut to the timeline, so curve and flags cannot paint over the
  // header, which is drawn before the clip.
  p->PushClipRect(ImVec2(tr.left, tr.top), ImVec2(tr.right, tr.bottom), true);
  tempo_timeline(f);
  // Gestures on the timeline are sensed after the flags below, which take the pointer first.
  tempo_curve(f);
  starting_meter_chip(f);
  // Meter-change flags.
  for (const ::tempo::SigPoint& change : project.tempo.sigs) meter_flag(f, change);
  const std::optional<std::size_t> hovered = tempo_gestures(f);
  tempo_points(f, hovered);
  // Tested again because the gestures above may have started or ended the drag in this frame.
  if (st.tempo_drag) tempo_drag_readout(f);
  p->PopClipRect();
}

}  // namespace app::tempo_ui
