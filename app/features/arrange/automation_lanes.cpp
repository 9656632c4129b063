/*
 * Draws automation lanes and turns pointer, keyboard and menu input on them into edits. For a
 * visible lane, automation_lanes bundles geometry, held keys and snap into a LaneFrame, paints the
 * background, runs the interaction, then draws curve, dots and read-outs from the points that
 * result. A drag reshapes a copy of the lane's points in AutomationUiState; on release the copy
 * goes out as one automation_set command and stays on view as a pending edit until the project's
 * generation moves on or a time limit passes. The project is read here and not written: changes
 * leave through the command sink. begin_frame belongs before a frame's lanes, because it clears
 * the hovered point that they set again.
 */
#include "app/features/arrange/automation_lanes.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/automation_button.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/shell/shell.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/automation/lanes.h"
#include "engine/automation/param_desc.h"
#include "engine/automation/points.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/context_menus.h"
#include "ui/view_calc/ruler_grid.h"

namespace app::arrange {
namespace {

namespace theme = panels::theme;
using ::app::widgets::col;
using ::app::widgets::v2;
using automation::Point;
using theme::Color;
using theme::rgb;

// Two times closer than this count as the same moment, so a point that comes back slightly off
// after rounding or snapping still matches its old place.
constexpr double k_lane_instant = 1e-6;

// Whether the time `t` lies from `a` to `b`, either end included give or take an instant.
bool within(double t, double a, double b) { return a - k_lane_instant <= t && t <= b + k_lane_instant; }
// How far in pixels the pointer may be from a point's centre and still hit it. At 7 px per side,
// the two ends of a segment together cover 14 px, which is why segment_under turns narrow segments
// away.
constexpr float k_point_reach = 7;

// Each channel moved toward white by k, rounded.
Color toward_white(Color c, double k) {
  auto ch = [k](std::uint8_t v) {
    // The sum is worked out in double and clamped before the cast, so it can't wrap round in eight
    // bits. A channel of 100 with k 0.35 gives 100 + 155 * 0.35 = 154.25, stored as 154.
    return static_cast<std::uint8_t>(std::clamp(std::lround(v + (255 - v) * k), 0L, 255L));
  };
  return rgb(ch(c.r), ch(c.g), ch(c.b));
}

// `scale` is the number of steps per unit, not a count of decimals: with 1000, 0.12345 becomes
// 123.45, then 123, then 0.123.
double round_places(double v, double scale) { return std::round(v * scale) / scale; }

// A stepped parameter gets the hold curve, so its value jumps from point to point and doesn't pass
// through values between two steps. The bend keeps Point's default.
Point fresh_point(double t, double v, bool stepped) {
  Point p;
  p.t = t;
  p.v = v;
  p.curve = stepped ? automation::Curve::hold : automation::Curve::linear;
  return p;
}

// The lane's value at t, or the control's own when the lane has no points.
double lane_value(const std::vector<Point>& points, double t, const automation::ParamDesc& d) {
  return automation::value_at(points, t).value_or(d.value);
}

double lane_shifted(double v, const automation::ParamDesc& d, double offset) {
  const double n = std::clamp(d.to_norm(v) + offset, 0.0, 1.0);
  return d.from_norm(n);
}

bool same_lane_points(const std::vector<Point>& a, const std::vector<Point>& b) { return a == b; }

// A drag names its lane by track id and parameter key and holds no pointer to it, so it can be
// matched again each frame even if the project has been replaced in between.
bool drag_of_lane(const automation_ui::LaneDrag& d, const std::string& track, const std::string& key) {
  return d.track == track && d.key == key;
}

// A read-out box anchored at (x, y) inside the lane.
void paint_readout(ImDrawList* p, panels::Rect lane, float clip_right, float x, float y,
                   const std::string& text, Color display) {
  const float tw = panels::widgets::text_width(text, 10, theme::Face::mono);
  const float w = tw + 12, hgt = 10 + 6;
  // The box starts 10 px right of the anchor and 6 px above it. Near the lane's top it is pushed
  // down to stay inside; near the right edge it moves to the anchor's left. With a width of 72, a
  // clip edge at 400 and an anchor at 320, the box would end at 402, past 398, so left becomes 320
  // - 72 - 10 = 238.
  float left = x + 10, top = y - hgt - 6;
  if (top < lane.top + 1) top = lane.top + 1;
  if (left + w > clip_right - 2) left = x - w - 10;
  p->AddRectFilled(v2(left, top), v2(left + w, top + hgt), IM_COL32(7, 8, 9, 235), 3);
  ::app::widgets::hairline_outline(p, {left, top, left + w, top + hgt}, theme::packed(display, 140), 3);
  panels::widgets::paint_text(p, panels::widgets::k_left_top, text, rgb(255, 255, 255), {left + 6, top + 3},
                              10, theme::Face::mono);
}

menu::MenuEntry lane_item(std::string text, menu::MenuAction action) {
  menu::MenuEntry e;
  e.text = std::move(text);
  e.action = std::move(action);
  return e;
}
menu::MenuEntry lane_separator() {
  menu::MenuEntry e;
  e.kind = menu::MenuEntry::Kind::separator;
  return e;
}
// `automation_set` of a whole lane as a menu action.
menu::MenuAction set_points_action(std::string_view track, std::string_view key, std::vector<Point> points) {
  // Callers may append a new point at the end of the list whatever its time, so the list is
  // normalised before it is written out.
  automation::normalize(points);
  nlohmann::json args = automation_ui::lane_target(track, key);
  args["mode"] = "all";
  args["points"] = automation_ui::points_json(points);
  // A menu action carries its arguments as text; run_lane_action parses them back into JSON when
  // the entry is chosen.
  return {menu::MenuAction::Kind::command, "automation_set", args.dump()};
}

}  // namespace

}  // namespace app::arrange

namespace app::automation_ui {

namespace {

namespace theme = panels::theme;
using ::app::widgets::col;
using ::app::widgets::v2;
using automation::Point;
using theme::Color;

}  // namespace

// Builds a readable label from an "fx:" key; other keys show the descriptor's name. A name of the
// form b, number, underscore, rest becomes a band label: "b2_gain" gives "Band 2 gain". Other
// names lose their unit ending, so "low_cut_hz" gives "Low cut". The band form returns first and
// keeps whatever ending it has.
std::string param_label(const automation::ParamDesc& desc) {
  if (desc.key.size() < 3 || desc.key.rfind("fx:", 0) != 0) return desc.name;
  const auto fx = automation::split_fx(desc.key);
  std::string name = fx ? std::string(fx->second) : desc.name;
  if (name.size() > 1 && name[0] == 'b') {
    const std::size_t us = name.find('_');
    // The number is what lies between the 'b' and the first underscore. In "b12_gain" the
    // underscore is at 3, so two characters are taken: "12".
    const std::string number = name.substr(1, us == std::string::npos ? std::string::npos : us - 1);
    // std::from_chars accepts no leading plus, so it is taken off for the test. The label still
    // uses `number` as written: "b+2_gain" gives "Band +2 gain".
    const std::string digits = !number.empty() && number[0] == '+' ? number.substr(1) : number;
    // A 32-bit number, however many leading zeros it is written with.
    std::uint32_t value = 0;
    // The parse has to reach the end of the digits. "b2x_gain" stops at the 'x', so it isn't taken
    // for a band and is treated as an ordinary name.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool numeric = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
    if (numeric && us != std::string::npos) {
      std::string rest = name.substr(us + 1);
      std::replace(rest.begin(), rest.end(), '_', ' ');
      return "Band " + number + " " + rest;
    }
  }
  // Each ending is stripped as often as it repeats, in the order listed: "delay_ms_db" loses "_db"
  // and then "_ms". A name that is nothing but an ending becomes empty, which is why the capital
  // letter below checks for that.
  for (const char* tail : {"_db", "_hz", "_ms"})
    while (name.size() >= 3 && name.compare(name.size() - 3, 3, tail) == 0) name.resize(name.size() - 3);
  std::replace(name.begin(), name.end(), '_', ' ');
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

// Builds the menu from the lane as it is now. Each entry that edits points already holds the
// complete list that would result, so choosing it just sends that list. The copy, delete and paste
// range entries are local actions instead, because they need the selection or clipboard held in
// the UI state; run_lane_action carries them out.
menu::Menu lane_menu(const arrange::MenuTarget& target, const automation::ParamDesc& desc,
                     const automation::Lane& lane, const std::optional<arrange::TimeSelection>& selection,
                     bool clipboard_empty, const model::Project& project) {
  using menu::MenuAction;
  using Kind = menu::MenuEntry::Kind;
  const std::string& track = target.lane.track;
  const std::string& key = lane.param;
  menu::Menu m;
  menu::MenuEntry head;
  head.kind = Kind::label;
  head.text = param_label(desc) + "  \u00b7  " + desc.device;
  m.push_back(head);
  m.push_back(arrange::lane_separator());
  const std::vector<Point>& pts = lane.points;
  // The index was taken at the right click, and the lane can have changed while the menu stayed
  // open. An index past the end falls through to the branch that offers to add a point.
  if (target.point_hit && target.index < pts.size()) {
    const std::size_t i = target.index;
    menu::MenuEntry where;
    where.kind = Kind::label;
    where.text_size = 11;
    where.text = desc.format(pts[i].v) + "  at  " + menu::bar_beat_text(::tempo::map_of(project), pts[i].t);
    m.push_back(where);
    std::vector<Point> rest = pts;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
    m.push_back(arrange::lane_item("Delete point", arrange::set_points_action(track, key, rest)));
    // Holding until the next point means something only if there is a next point, so the last
    // point doesn't get this entry.
    if (i + 1 < pts.size()) {
      std::vector<Point> held = pts;
      held[i].curve =
          held[i].curve == automation::Curve::hold ? automation::Curve::linear : automation::Curve::hold;
      menu::MenuEntry hold = arrange::lane_item("Hold, then step to the next point",
                                                arrange::set_points_action(track, key, held));
      hold.kind = Kind::checkbox;
      // The check mark reads the lane's present curve. `held` already has it flipped, as it is
      // what a click will send.
      hold.checked = pts[i].curve == automation::Curve::hold;
      m.push_back(hold);
    }
    if (pts[i].bend != 0) {
      std::vector<Point> straight = pts;
      straight[i].bend = 0;
      m.push_back(
          arrange::lane_item("Straighten the curve", arrange::set_points_action(track, key, straight)));
    }
    std::vector<Point> control = pts;
    // desc.value is the control's own setting, the same value that lane_value falls back to on a
    // lane with no points.
    control[i].v = desc.value;
    m.push_back(arrange::lane_item("Set to the control's value (" + desc.format(desc.value) + ")",
                                   arrange::set_points_action(track, key, control)));
  } else {
    std::vector<Point> added = pts;
    // The time and value were fixed when the menu was opened, with the time already snapped, so
    // the point lands where the right click was and not where the pointer is on choosing the
    // entry.
    added.push_back(arrange::fresh_point(target.time, target.value, desc.stepped));
    m.push_back(arrange::lane_item("Add point here (" + desc.format(target.value) + ")",
                                   arrange::set_points_action(track, key, added)));
  }
  m.push_back(arrange::lane_separator());
  // The range entries appear only while the time selection lies on the lane the menu was opened
  // for; a selection on another lane is left alone.
  if (selection && selection->lane == target.lane) {
    m.push_back(arrange::lane_item(
        menu::with_key_hint("Copy range", shortcuts::binding_text({true, false, false, 'C'})),
        {MenuAction::Kind::local, std::string(arrange::k_copy_range), "{}"}));
    m.push_back(arrange::lane_item(menu::with_key_hint("Delete range", "Delete"),
                                   {MenuAction::Kind::local, std::string(arrange::k_delete_range), "{}"}));
  }
  if (!clipboard_empty)
    m.push_back(arrange::lane_item("Paste here", {MenuAction::Kind::local, std::string(arrange::k_paste_here),
                                                  nlohmann::json{{"time", target.time}}.dump()}));
  m.push_back(arrange::lane_separator());
  nlohmann::json read = lane_target(track, key);
  // The command carries the opposite of the present state, while the check mark further down shows
  // the present one.
  read["read"] = !lane.read;
  menu::MenuEntry on =
      arrange::lane_item("Lane on", {MenuAction::Kind::command, "automation_lane", read.dump()});
  on.kind = Kind::checkbox;
  on.checked = lane.read;
  m.push_back(on);
  nlohmann::json hide = lane_target(track, key);
  hide["shown"] = false;
  m.push_back(arrange::lane_item("Hide lane", {MenuAction::Kind::command, "automation_lane", hide.dump()}));
  if (!pts.empty())
    m.push_back(arrange::lane_item(
        "Clear this lane", {MenuAction::Kind::command, "automation_clear", lane_target(track, key).dump()}));
  return m;
}

}  // namespace app::automation_ui

namespace app::arrange {

// Turns a y into a height from 0 to 1. Screen y grows downward, so it is subtracted from the
// bottom edge. An 8 px margin at top and bottom keeps a pointer dragged past the bottom edge at
// exactly 0. The lane has to be at least 16 px tall, as std::clamp needs a lower bound that isn't
// above the upper one.
double LaneGeometry::norm_at(float yy) const {
  const float c = std::clamp(yy, rect.top + 8, rect.bottom - 8);
  return std::clamp(static_cast<double>(rect.bottom - 8 - c) / h(), 0.0, 1.0);
}

}  // namespace app::arrange

namespace app::automation_ui {

// Rounds the time to five decimals and the bend to three, so 1.2345678 is sent as 1.23457. The
// value goes out unrounded, because its range depends on the parameter and a fixed number of
// places could lose detail.
nlohmann::json point_json(const Point& p) {
  return {{"time", util::finite_or_null(arrange::round_places(p.t, 100000))},
          {"value", util::finite_or_null(p.v)},
          {"curve", std::string(automation::to_string(p.curve))},
          {"bend", util::finite_or_null(arrange::round_places(p.bend, 1000))}};
}

nlohmann::json points_json(const std::vector<Point>& points) {
  nlohmann::json out = nlohmann::json::array();
  for (const Point& p : points) out.push_back(point_json(p));
  return out;
}

// Replaces the lane's whole point list in one command. Unlike set_points_action it doesn't
// normalise, so the caller has to hand over points that are already in order.
void send_automation_set(views::CommandSink& sink, std::string_view track, std::string_view key,
                         const std::vector<Point>& points) {
  nlohmann::json args = lane_target(track, key);
  args["mode"] = "all";
  args["points"] = points_json(points);
  sink.send("automation_set", std::move(args));
}

double snap_lane_time(bool alt, const model::Project& project, const arrange::SnapRule& rule, double t) {
  // Non-finite times don't reach the snapping: NaN and minus infinity become 0, and plus infinity
  // is returned as it is.
  if (!std::isfinite(t)) return std::isnan(t) ? 0.0 : std::max(t, 0.0);
  return arrange::snap_clip_time(rule, project, alt, t);
}

// Appends the points strictly between a and b, shifted. Points at the edges are left out because
// drag_offset_range adds its own there; taking them as well would put two points at one time.
void extend_shifted_points(std::vector<Point>& out, const std::vector<Point>& start, double a, double b,
                           const automation::ParamDesc& desc, double offset) {
  for (const Point& p : start)
    if (a + arrange::k_lane_instant < p.t && p.t < b - arrange::k_lane_instant) {
      // Copying the whole point keeps its curve and bend, so the shape inside the range survives
      // the shift.
      Point q = p;
      q.v = arrange::lane_shifted(p.v, desc, offset);
      out.push_back(q);
    }
}

}  // namespace app::automation_ui

namespace app::arrange {

// Finds the nearest point within reach, or nothing. The distance is measured in pixels on screen,
// so the hit area keeps its size at every zoom and for every parameter range.
std::optional<std::size_t> point_near(const std::vector<Point>& points, const LaneGeometry& g,
                                      const automation::ParamDesc& desc, panels::Vec2 at) {
  std::optional<std::size_t> best;
  float best_d = k_point_reach;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float dx = g.x(points[i].t) - at.x, dy = g.y(desc.to_norm(points[i].v)) - at.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // The first hit may lie exactly at the reach; after that a point has to be strictly nearer. Of
    // two points at the same distance the earlier one wins.
    if (d <= best_d && (!best || d < best_d)) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// Returns the index of the earlier point of the segment under the pointer, or nothing if no
// segment there can be bent. The points have to be in time order.
std::optional<std::size_t> segment_under(const std::vector<Point>& points, const LaneGeometry& g,
                                         const automation::ParamDesc& desc, panels::Vec2 at) {
  const double t = g.t(at.x);
  std::optional<std::size_t> seg;
  // Keeps the last point at or before the pointer's time. With points at 1, 3 and 6 and the
  // pointer at 4 this ends on index 1, the segment from 3 to 6.
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i].t <= t) seg = i;
  // Before the first point and after the last the curve has no segment with two ends.
  if (!seg || *seg + 1 >= points.size()) return std::nullopt;
  const Point& a = points[*seg];
  const Point& b = points[*seg + 1];
  // A held segment is flat until it steps, so a bend wouldn't show on it, and two points at
  // practically the same time leave no length to bend.
  if (a.curve == automation::Curve::hold || std::abs(b.t - a.t) <= 1e-9) return std::nullopt;
  const double v = automation::value_at(points, t).value_or(desc.value);
  // The distance is measured straight up or down to the curve as drawn, bend included, and not to
  // the straight line between the two points.
  if (std::abs(g.y(desc.to_norm(v)) - at.y) > 5) return std::nullopt;
  // On a segment 16 px wide or less, nearly every position is already within reach of one of its
  // two points.
  if (g.x(b.t) - g.x(a.t) <= 16) return std::nullopt;
  return seg;
}

// Shows a bend as a signed percentage with the sign turned round, so that dragging upward on a
// rising segment reads as positive: a bend of -0.25 gives "curve +25 %".
std::string bend_readout_text(double bend) {
  // A straight segment gives -100 x 0 = -0, and the sign of a zero is no direction: "+0".
  double n = std::round(-100 * bend);
  if (n == 0) n = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "curve %+.0f %%", n);
  return buf;
}

// Works on its own copy of the list. A point already at that time is replaced and not doubled:
// adding at 2.0 removes one at 2.0000005 first.
std::vector<Point> with_point(std::vector<Point> points, double time, double value, bool stepped) {
  points.erase(std::remove_if(points.begin(), points.end(),
                              [time](const Point& p) { return std::abs(p.t - time) <= k_lane_instant; }),
               points.end());
  points.push_back(fresh_point(time, value, stepped));
  automation::normalize(points);
  return points;
}

// Cuts out a range with its times counted from 0, so that it can be pasted anywhere. With points
// at 1, 3 and 6, copying from 2 to 5 gives times 0, 1 and 3: the value at 2, the point at 3, and
// the value at 5.
std::vector<Point> copy_range(const std::vector<Point>& points, double a, double b) {
  std::vector<Point> out;
  // Written as !(b > a) so that a NaN edge is turned away along with an empty or reversed range.
  if (points.empty() || !(b > a)) return out;
  // The edges carry the curve's values there as plain linear points.
  Point first;
  first.t = 0;
  first.v = automation::value_at(points, a).value_or(0);
  first.curve = automation::Curve::linear;
  out.push_back(first);
  // Points on the edges themselves are skipped, because the first and last points already carry
  // the curve's values there.
  for (const Point& p : points)
    if (a + k_lane_instant < p.t && p.t < b - k_lane_instant) {
      Point q = p;
      q.t -= a;
      out.push_back(q);
    }
  Point last = first;
  last.t = b - a;
  last.v = automation::value_at(points, b).value_or(0);
  out.push_back(last);
  return out;
}

// Clears the target range, both ends included, then lays the clipboard into it. A clipboard of
// length 3 with times 0, 1 and 3 pasted at 10 removes what lies from 10 to 13 and adds points at
// 10, 11 and 13.
std::vector<Point> pasted(std::vector<Point> points, const std::vector<Point>& clipboard, double length,
                          double time, const automation::ParamDesc& desc) {
  points.erase(std::remove_if(points.begin(), points.end(),
                              [&](const Point& p) { return within(p.t, time, time + length); }),
               points.end());
  for (const Point& c : clipboard) {
    Point q = c;
    q.t = c.t + time;
    // The clipboard holds plain values and may come from a lane with another range, so each value
    // is brought into this parameter's range, and rounded to a whole number if the parameter is
    // stepped.
    q.v = desc.clamp(c.v);
    if (desc.stepped) q.v = std::round(q.v);
    points.push_back(q);
  }
  automation::normalize(points);
  return points;
}

}  // namespace app::arrange

namespace app::automation_ui {

// Sends the pasted result as a whole-lane edit. Nothing happens with an empty clipboard or when
// the parameter can't be described for this track.
void paste_at(views::CommandSink& sink, AutomationUiState& st, const model::Project& project,
              std::string_view track, std::string_view key, double time) {
  if (st.clipboard.empty()) return;
  const auto desc = automation::describe(project, track, key);
  if (!desc) return;
  // Stays empty when the track has no automation or no such lane yet, so a paste can also fill a
  // lane that had no points.
  std::vector<Point> points;
  if (const automation::Automation* a = automation::of(project, track))
    if (const automation::Lane* l = automation::lane(*a, key)) points = l->points;
  send_automation_set(sink, track, key,
                      arrange::pasted(std::move(points), st.clipboard, st.clipboard_length, time, *desc));
}

}  // namespace app::automation_ui

namespace app::arrange {

std::vector<float> bar_line_xs(const model::Project& project, const LaneGeometry& g, double from, double to) {
  // Starts at minus infinity, left of any x a line can have, so no earlier line can count as too
  // close to the first.
  float last = -std::numeric_limits<float>::infinity();
  return lane_bar_lines(
      ::tempo::map_of(project), [&g](double t) { return g.x(t); }, last, from, to);
}

// Reads "x,y" as a position, with spaces allowed round each number: "120.5, 48" gives (120.5, 48).
// Anything else gives nothing and not a partial result.
std::optional<panels::Vec2> parse_auto_hover(std::string_view text) {
  // Text that would have to be mended to be valid UTF-8 is refused whole.
  if (util::mended_utf8(text) != text) return std::nullopt;
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // std::from_chars doesn't depend on the locale, so the decimal sign is a dot on every system. It
  // skips no spaces, hence the trim, and the whole part has to be used up: "12px" is refused, and
  // so is "1,2,3", because "2,3" stops at its comma.
  auto number = [](std::string_view part) -> std::optional<float> {
    part = util::trim_ascii(part);
    float v = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return v;
  };
  const auto x = number(text.substr(0, comma)), y = number(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return panels::Vec2{*x, *y};
}

}  // namespace app::arrange

namespace app::automation_ui {

// Lets a hover be scripted from outside, for a run without a real pointer. The variable is read
// again on each call, and hover_test turns to it only when the mouse isn't over the lane.
std::optional<panels::Vec2> auto_hover_env() {
  const char* v = std::getenv("TEMBRIX_AUTO_HOVER");
  return v ? arrange::parse_auto_hover(v) : std::nullopt;
}

void paint_bar_lines(const ::tempo::TempoMap& map, const std::function<float(double)>& x_of, float& last_x,
                     ImDrawList* painter, panels::Rect rect, double from, double to) {
  for (const float bx : arrange::lane_bar_lines(map, x_of, last_x, from, to)) {
    const float x = ::app::widgets::hairline_at(bx);
    painter->AddLine(v2(x, rect.top), v2(x, rect.bottom), col(theme::rgb(0x1a, 0x1c, 0x20)));
  }
}

}  // namespace app::automation_ui

namespace app::arrange {

std::size_t shown_lanes(const automation::Automation& a) {
  return static_cast<std::size_t>(
      std::count_if(a.lanes.begin(), a.lanes.end(), [](const automation::Lane& l) { return l.shown; }));
}

// Keeps a finished drag on view until the project catches up. Without the pending edit the lane
// would jump back to its old points between sending the command and getting the changed project.
void begin_frame(const views::ViewIo& io, automation_ui::AutomationUiState& st) {
  if (st.pending) {
    // A new generation means that the project has changed since the release, so its own points
    // take over. The limit of 0.6 covers a command that leads to no change. Until then repaints
    // are requested, so that a later frame comes along to end the wait.
    if (st.pending->generation != io.snap.generation || io.snap.frame_time - st.pending->time > 0.6)
      st.pending.reset();
    else
      io.sink.request_repaint();
  }
  // hover_test sets this again during the frame; without the reset, a point would stay marked
  // after the pointer had left it.
  st.hovered_point.reset();
}

void copy_paste_keys(const views::ViewIo& vio, automation_ui::AutomationUiState& st) {
  const model::Project& project = vio.snap.project;
  const ImGuiIO& io = ImGui::GetIO();
  // While a text field takes input, Ctrl+C and Ctrl+V belong to the field and must not touch the
  // lanes.
  if (io.WantTextInput || !io.KeyCtrl) return;
  // The false turns off key repeat, so holding the key down copies once; the paste key below works
  // the same way.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false) && st.selection) {
    const automation::Automation* a = automation::of(project, st.selection->lane.track);
    const automation::Lane* l = a ? automation::lane(*a, st.selection->lane.key) : nullptr;
    // The selection can outlast its lane. If the lane is gone, the old clipboard is kept.
    if (l) {
      st.clipboard = copy_range(l->points, st.selection->start(), st.selection->end());
      // The length is kept beside the points because pasted needs it to know how much of the
      // target lane to clear.
      st.clipboard_length = st.selection->end() - st.selection->start();
      // The count includes the two edge points that copy_range adds, so a range with one point
      // inside it reports 3.
      vio.sink.show_status("Copied " + std::to_string(st.clipboard.size()) + " automation points", false);
    }
  }
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_V), false) && !st.clipboard.empty()) {
    // The lane last clicked comes before the lane of the time selection. Both shortcuts find their
    // own target, so no menu has to be open, and the paste goes to the transport position.
    const std::optional<LaneRef> target =
        st.selected_lane ? st.selected_lane
                         : (st.selection ? std::optional<LaneRef>(st.selection->lane) : std::nullopt);
    if (target)
      automation_ui::paste_at(vio.sink, st, project, target->track, target->key, vio.snap.transport.position);
  }
}

// Acts on the entry chosen in a lane's menu: the lane's own steps here, commands sent.
void run_lane_action(views::CommandSink& sink, automation_ui::AutomationUiState& st,
                     const model::Project& project, const automation::Lane& lane,
                     const menu::MenuAction& action) {
  // The lane comes from the right click that opened the menu. Copy and delete further require that
  // the time selection still lies on that same lane.
  const std::optional<LaneRef> me =
      st.menu_target ? std::optional<LaneRef>(st.menu_target->lane) : std::nullopt;
  if (action.kind == menu::MenuAction::Kind::local) {
    const bool on_lane = me && st.selection && st.selection->lane == *me;
    if (action.name == k_copy_range && on_lane) {
      st.clipboard = copy_range(lane.points, st.selection->start(), st.selection->end());
      st.clipboard_length = st.selection->end() - st.selection->start();
    } else if (action.name == k_delete_range && on_lane) {
      // Both ends are read before the selection is reset below, since they are needed to decide
      // which points to keep.
      const double a = st.selection->start(), b = st.selection->end();
      std::vector<Point> kept;
      for (const Point& p : lane.points)
        if (!within(p.t, a, b)) kept.push_back(p);
      st.selection.reset();
      automation_ui::send_automation_set(sink, me->track, me->key, kept);
    } else if (action.name == k_paste_here && me) {
      // Parsing with exceptions off turns malformed text into a value that isn't an object. The
      // lookup then yields the end iterator, and the paste falls back to time 0.
      const nlohmann::json args = nlohmann::json::parse(action.args, nullptr, false);
      const auto t = args.is_object() ? args.find("time") : args.end();
      automation_ui::paste_at(sink, st, project, me->track, me->key,
                              t != args.end() && t->is_number() ? t->get<double>() : 0.0);
    }
    return;
  }
  // The other kinds go to the command sink under the action's own name; only the local ones are
  // handled above.
  if (action.kind == menu::MenuAction::Kind::command || action.kind == menu::MenuAction::Kind::threaded)
    sink.send(action.name, nlohmann::json::parse(action.args, nullptr, false));
}

namespace {

// What every step of one lane's frame reads: the lane, its geometry, the keys held, the snap.
struct LaneFrame {
  // Most members are references into the caller's data, so a LaneFrame is good for one
  // automation_lanes call and must not be kept beyond it.
  const views::ViewIo& vio;
  automation_ui::AutomationUiState& st;
  const LaneGeometry& g;
  const std::string& track_id;
  const automation::Lane& lane;
  const automation::ParamDesc& desc;
  Color colour;
  const model::Track* track;
  const model::Project& project;
  ImDrawList* p;
  // `lr` is the lane's full rectangle and `clip` its visible part. Heights and values are worked
  // out from the full one, so a half-scrolled lane keeps its scale; hits and sampling use the
  // visible one.
  panels::Rect lr, clip;
  // `command` is the Ctrl key, which makes a drag draw like the pencil while it is held at the
  // start.
  bool alt, shift, command, pencil_on;
  SnapRule snap;
  Color display;
  LaneRef me;

  // The lane's height in double, so a drag's pixels divide in double.
  double h() const { return g.h(); }
  double value_from_y(float y) const { return desc.from_norm(g.norm_at(y)); }
  double snapped_t(float x) const { return automation_ui::snap_lane_time(alt, project, snap, g.t(x)); }
  bool my_drag() const { return st.drag && drag_of_lane(*st.drag, track_id, lane.param); }
  // The time selection's start and end when it lies on this lane.
  std::optional<std::pair<double, double>> selected_range() const {
    if (!st.selection || !(st.selection->lane == me)) return std::nullopt;
    return std::pair(st.selection->start(), st.selection->end());
  }
  // The points shown: the drag's, else the pending edit's, else the lane's own.
  const std::vector<Point>* shown() const {
    // The running drag comes first, because a new one can start while the last edit is still
    // pending. The pointer leads into the state or the lane and goes stale when a drag starts or
    // ends, so it has to be fetched again after the interaction.
    if (my_drag()) return &st.drag->working;
    if (st.pending && drag_of_lane(st.pending->drag, track_id, lane.param)) return &st.pending->drag.working;
    return &lane.points;
  }
};

// 1-5. Background, clip regions, bar lines, guides, the control's own value.
void lane_background(const LaneFrame& f) {
  ImDrawList* p = f.p;
  const panels::Rect lr = f.lr, clip = f.clip;
  const LaneGeometry& g = f.g;
  p->AddRectFilled(v2(lr.left, lr.top), v2(lr.right, lr.bottom), col(rgb(0x0f, 0x10, 0x12)));
  // The track may be null; the lane is then drawn without clip regions.
  if (f.track != nullptr)
    for (const model::Clip& c : f.track->clips) {
      const float x0 = g.x(c.start), x1 = g.x(c.start + c.length);
      if (x1 < clip.left || x0 > clip.right) continue;
      p->AddRectFilled(v2(x0, lr.top), v2(x1, lr.bottom), theme::packed(f.colour, 11));
    }
  float last_bar = -std::numeric_limits<float>::infinity();
  automation_ui::paint_bar_lines(
      ::tempo::map_of(f.project), [&g](double t) { return g.x(t); }, last_bar, p, lr, g.t(clip.left),
      g.t(clip.right));
  // Guide lines at the bottom, middle and top of the value range, with the middle one darker.
  for (const auto& [n, c] : {std::pair{0.0, rgb(0x25, 0x28, 0x2d)}, std::pair{0.5, rgb(0x1a, 0x1c, 0x20)},
                             std::pair{1.0, rgb(0x25, 0x28, 0x2d)}}) {
    const float gy = ::app::widgets::hairline_at(g.y(n));
    p->AddLine(v2(lr.left, gy), v2(lr.right, gy), col(c));
  }
  const float y = ::app::widgets::hairline_at(g.y(f.desc.to_norm(f.desc.value)));
  // A dashed line: each dash is 3 px long, a new one starts every 7 px, and the last is cut off at
  // the visible edge.
  for (float x = clip.left; x < clip.right; x += 7)
    p->AddLine(v2(x, y), v2(std::min(x + 3, clip.right), y), col(rgb(0x3a, 0x3e, 0x45)));
}

// 6. The time selection.
void time_selection(const LaneFrame& f) {
  const auto range = f.selected_range();
  if (!range) return;
  const float x0 = f.g.x(range->first), x1 = f.g.x(range->second);
  f.p->AddRectFilled(v2(x0, f.lr.top), v2(x1, f.lr.bottom), IM_COL32(255, 255, 255, 14));
  for (const float x : {::app::widgets::hairline_at(x0), ::app::widgets::hairline_at(x1)})
    f.p->AddLine(v2(x, f.lr.top), v2(x, f.lr.bottom), IM_COL32(255, 255, 255, 70));
}

// Where the pointer is over the lane, and the point or the segment under it.
struct LaneHover {
  std::optional<panels::Vec2> at;
  // At most one of the two is set, since the segment is looked for only when no point was hit.
  // Both stay empty while this lane is being dragged.
  std::optional<std::size_t> point, segment;
};

// The hover test: the point or segment under the pointer (or the scripted hover), and its cursor.
LaneHover hover_test(const LaneFrame& f, const widgets::Response& res, bool mouse_known, panels::Vec2 mouse) {
  automation_ui::AutomationUiState& st = f.st;
  LaneHover h;
  // The real pointer wins over the scripted one, which counts only if it falls inside the visible
  // part of this lane.
  if (res.hovered && mouse_known && f.clip.contains(mouse))
    h.at = mouse;
  else if (const auto scripted = automation_ui::auto_hover_env(); scripted && f.clip.contains(*scripted))
    h.at = scripted;
  if (!h.at || f.my_drag()) return h;
  const std::vector<Point>& shown = *f.shown();
  h.point = point_near(shown, f.g, f.desc, *h.at);
  if (h.point)
    st.hovered_point = std::pair{f.me, *h.point};
  else
    h.segment = segment_under(shown, f.g, f.desc, *h.at);
  const double ht = f.g.t(h.at->x);
  // The order matches start_drag, so the cursor tells what a drag from here would do: draw, move
  // the point, or change the segment or range up and down.
  if (f.pencil_on || f.command)
    shell::show_crosshair_pointer();
  else if (h.point)
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  else if (h.segment || (st.selection && st.selection->lane == f.me && ht >= st.selection->start() &&
                         ht <= st.selection->end()))
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  return h;
}

// Drag start, from the press position: what the press was on decides the kind of drag.
void start_drag(const LaneFrame& f) {
  automation_ui::AutomationUiState& st = f.st;
  const ImGuiIO& io = ImGui::GetIO();
  const std::vector<Point>& shown = *f.shown();
  // ImGui reports a drag only once the pointer has moved some way from the press. Testing the
  // current position could miss the point that was pressed, so the press position decides.
  const panels::Vec2 press{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  automation_ui::LaneDrag d;
  d.track = f.track_id;
  d.key = f.lane.param;
  // `start` stays as it was at the press and `working` is what the drag changes. Most kinds
  // rebuild the second from the first each frame, and the release compares the two.
  d.start = d.working = f.lane.points;
  d.press = press;
  const double press_t = f.g.t(press.x);
  // Drawing comes first, so the pencil can start on top of a point. Then points go before segments
  // and segments before the selected range, from the smallest target to the largest; what is left
  // starts a new selection.
  if (f.pencil_on || f.command) {
    d.kind = DragKind::pencil;
  } else if (const auto i = point_near(shown, f.g, f.desc, press)) {
    d.kind = DragKind::move_point;
    // The slot is a double because its meaning depends on the kind: a point index here and for a
    // bend, the fixed edge's time for a selection, and the time of the last point drawn for the
    // pencil.
    d.slot = static_cast<double>(*i);
  } else if (const auto s = segment_under(shown, f.g, f.desc, press)) {
    d.kind = DragKind::bend;
    d.slot = static_cast<double>(*s);
    // The index comes from the points on view, which can be those of a pending edit and more
    // numerous than the lane's own, hence the check.
    d.value = *s < d.start.size() ? d.start[*s].bend : 0.0;
  } else if (st.selection && st.selection->lane == f.me && press_t >= st.selection->start() &&
             press_t <= st.selection->end()) {
    // Shift is read once, at the start of the drag; pressing or letting go of it later doesn't
    // switch between scaling and offsetting.
    d.kind = f.shift ? DragKind::scale_range : DragKind::offset_range;
  } else {
    d.kind = DragKind::select_range;
    d.slot = automation_ui::snap_lane_time(f.alt, f.project, f.snap, press_t);
  }
  st.drag = std::move(d);
}

// Moving a point: in time between its neighbours (not with Shift), and in value.
void drag_point(const LaneFrame& f, automation_ui::LaneDrag& d, panels::Vec2 mouse) {
  const auto i = static_cast<std::size_t>(*d.slot);
  if (i < d.start.size()) {
    // Starting from the original points each frame makes the result depend on where the pointer is
    // now, not on the path it took.
    d.working = d.start;
    Point& pt = d.working[i];
    // The time is held between the neighbours, so the order of the points and the dragged index
    // stay valid. With neighbours at 2 and 5, a pointer at 5.5 leaves the point at 5. The first
    // point stops at 0, and 1e300 stands for no limit after the last.
    if (!f.shift) {
      const double lo = i == 0 ? 0.0 : d.start[i - 1].t;
      const double hi = i + 1 < d.start.size() ? d.start[i + 1].t : 1e300;
      pt.t = std::clamp(f.snapped_t(mouse.x), lo, std::max(lo, hi));
    }
    pt.v = f.value_from_y(mouse.y);
  }
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// Bending a segment: up and down bends it toward the later point's side.
void drag_bend(const LaneFrame& f, automation_ui::LaneDrag& d, float dy) {
  const auto i = static_cast<std::size_t>(*d.slot);
  if (i + 1 < d.start.size()) {
    d.working = d.start;
    // The sign follows whether the segment rises or falls, so the curve bulges the way the pointer
    // moves in both cases. With a height of 100, dragging up 20 px on a straight rising segment
    // gives 2.5 * -20 / 100 = -0.5, read out as "curve +50 %".
    const double s = d.start[i + 1].v > d.start[i].v ? 1.0 : -1.0;
    d.working[i].bend = std::clamp(d.value + s * 2.5 * dy / f.h(), -1.0, 1.0);
  }
  ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
}

// Offsetting the selected range up or down, with short ramps in and out of it.
void drag_offset_range(const LaneFrame& f, automation_ui::LaneDrag& d, float dy) {
  const automation::ParamDesc& desc = f.desc;
  if (const auto range = f.selected_range()) {
    const auto [a, b] = *range;
    // Screen y grows downward, so the sign is turned round: dragging up raises the values.
    const double offset = -dy / f.h();
    // The ramp is 4 px long in lane time, but at most a quarter of the range. At 80 px per time
    // unit it is 0.05; a range only 0.1 long shortens it to 0.025.
    const double r = std::min(4.0 / f.g.pps, (b - a) / 4);
    std::vector<Point> fresh;
    const double lead = std::max(a - r, 0.0);
    // The outer ends of the ramps carry the curve's old values, so the lane outside the range
    // keeps its course. For a range from 4 to 6 with a ramp of 0.05, the added points lie at 3.95,
    // 4, 6 and 6.05.
    fresh.push_back(fresh_point(lead, lane_value(d.start, lead, desc), false));
    fresh.push_back(fresh_point(a, lane_shifted(lane_value(d.start, a, desc), desc, offset), false));
    automation_ui::extend_shifted_points(fresh, d.start, a, b, desc, offset);
    fresh.push_back(fresh_point(b, lane_shifted(lane_value(d.start, b, desc), desc, offset), false));
    fresh.push_back(fresh_point(b + r, lane_value(d.start, b + r, desc), false));
    d.working = d.start;
    // The fresh points replace everything from the start of the first ramp to the end of the
    // second, in a new copy of the original list.
    automation::replace_range(d.working, std::move(fresh), lead, b + r);
  }
  ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
}

// Scaling the selected range's points about their mean.
void drag_scale_range(const LaneFrame& f, automation_ui::LaneDrag& d, float dy) {
  const automation::ParamDesc& desc = f.desc;
  if (const auto range = f.selected_range()) {
    const auto [a, b] = *range;
    double sum = 0;
    std::size_t n = 0;
    for (const Point& pt : d.start)
      if (within(pt.t, a, b)) {
        sum += desc.to_norm(pt.v);
        ++n;
      }
    // With no points in the range there is no mean to scale about, and the division below would be
    // by zero, so the lane stays as it is.
    if (n > 0) {
      const double m = sum / static_cast<double>(n);
      // Dragging up spreads the points and dragging down draws them together, until at half the
      // height they all sit on the mean. The factor stops at 0, so they can't turn over. At a
      // height of 100 and 25 px down it is 0.5: points at 0.2 and 0.6 move to 0.3 and 0.5.
      const double factor = std::max(1 - 2 * dy / f.h(), 0.0);
      d.working = d.start;
      for (Point& pt : d.working)
        if (within(pt.t, a, b))
          pt.v = desc.from_norm(std::clamp(m + factor * (desc.to_norm(pt.v) - m), 0.0, 1.0));
    }
  }
  ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
}

// Drawing with the pencil: each step of 3 pixels or more replaces what lies under it.
void drag_pencil(const LaneFrame& f, automation_ui::LaneDrag& d, panels::Vec2 mouse) {
  const automation::ParamDesc& desc = f.desc;
  // Unlike the other kinds, the pencil builds on `working` from frame to frame, because the whole
  // stroke has to stay. The slot and the value remember the last point drawn.
  const double t = f.snapped_t(mouse.x);
  const double v = f.value_from_y(mouse.y);
  const bool has_last = d.slot.has_value();
  const double tl = has_last ? *d.slot : t, vl = has_last ? d.value : v;
  // The first call draws at once; later ones wait for 3 px of movement, measured after snapping,
  // so a slow stroke doesn't fill the lane with points.
  if (!has_last || std::abs(t - tl) * f.g.pps >= 3) {
    // The span reaches an instant past both ends, so the previous point is erased too and then put
    // back as the start of this step. Going from 2.0 to 2.5 clears all between them, in either
    // direction of drawing.
    const double lo = std::min(tl, t) - k_lane_instant, hi = std::max(tl, t) + k_lane_instant;
    d.working.erase(std::remove_if(d.working.begin(), d.working.end(),
                                   [lo, hi](const Point& pt) { return lo <= pt.t && pt.t <= hi; }),
                    d.working.end());
    d.working.push_back(fresh_point(tl, vl, desc.stepped));
    d.working.push_back(fresh_point(t, v, desc.stepped));
    automation::normalize(d.working);
    d.slot = t;
    d.value = v;
  }
  shell::show_crosshair_pointer();
}

// While dragging.
void continue_drag(const LaneFrame& f, panels::Vec2 mouse) {
  automation_ui::LaneDrag& d = *f.st.drag;
  const float dy = mouse.y - d.press.y;
  switch (d.kind) {
    case DragKind::move_point:
      drag_point(f, d, mouse);
      break;
    case DragKind::bend:
      drag_bend(f, d, dy);
      break;
    case DragKind::select_range:
      // The edge from the press stays fixed and the other follows the pointer. `working` isn't
      // touched, so the release finds it equal to `start` and sends no command.
      f.st.selection = TimeSelection{f.me, d.slot.value_or(0), f.snapped_t(mouse.x)};
      break;
    case DragKind::offset_range:
      drag_offset_range(f, d, dy);
      break;
    case DragKind::scale_range:
      drag_scale_range(f, d, dy);
      break;
    case DragKind::pencil:
      drag_pencil(f, d, mouse);
      break;
  }
  f.vio.sink.request_repaint();
}

// Clicks: a click selects the lane and adds a point off the points, a double click removes the
// point under it; the right button opens the lane's menu.
void clicks_and_menu(const LaneFrame& f, const widgets::Response& res, bool drag_ended, bool mouse_known,
                     panels::Vec2 mouse) {
  automation_ui::AutomationUiState& st = f.st;
  const automation::Lane& lane = f.lane;
  const std::vector<Point>& shown = *f.shown();
  // The release that ends a double click is no click of its own: the first click has already
  // added or picked, and the point the double click removed may be gone by now, so adding here
  // would put a new point back where one was just deleted.
  const bool double_release = ImGui::GetIO().MouseClickedLastCount[ImGuiMouseButton_Left] == 2;
  // A release that ends a drag is shut out as well; otherwise finishing a drag could also add a
  // point under the pointer.
  if (res.clicked && !drag_ended && !res.double_clicked && !double_release) {
    st.selected_lane = f.me;
    st.selection.reset();
    // A click on a point selects it; a click beside the points adds one.
    const auto hit = mouse_known ? point_near(shown, f.g, f.desc, mouse) : std::nullopt;
    st.point.reset();
    if (hit) st.point = PointSelection{f.me, *hit};
    if (mouse_known && !hit)
      automation_ui::send_automation_set(
          f.vio.sink, f.track_id, lane.param,
          with_point(lane.points, f.snapped_t(mouse.x), f.value_from_y(mouse.y), f.desc.stepped));
  }
  if (res.double_clicked && mouse_known) {
    // The hit was found among the points on view, but the removal works on the lane's own list,
    // which may be shorter while an edit is pending.
    if (const auto i = point_near(shown, f.g, f.desc, mouse); i && *i < lane.points.size()) {
      std::vector<Point> rest = lane.points;
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(*i));
      automation_ui::send_automation_set(f.vio.sink, f.track_id, lane.param, rest);
    }
  }
  // Opening and drawing have to use the same name, and the track and parameter in it keep the
  // popups of different lanes apart.
  const std::string popup = "lane_menu" + f.track_id + lane.param;
  if (res.hovered && mouse_known && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    st.selected_lane = f.me;
    const auto i = point_near(shown, f.g, f.desc, mouse);
    // Freezes what was under the pointer. The menu stays open over many frames while the pointer
    // moves across it, and its entries must keep acting on the place that was clicked.
    st.menu_target = MenuTarget{i.has_value(), i.value_or(0), f.me, f.snapped_t(mouse.x),
                                f.desc.from_norm(f.g.norm_at(mouse.y))};
    ImGui::OpenPopup(popup.c_str());
  }
  if (st.menu_target && st.menu_target->lane == f.me && ::app::widgets::begin_popup(popup.c_str())) {
    const std::optional<menu::MenuAction> chosen = menu::draw_menu(automation_ui::lane_menu(
        *st.menu_target, f.desc, lane, st.selection, st.clipboard.empty(), f.project));
    ImGui::EndPopup();
    if (chosen) run_lane_action(f.vio.sink, st, f.project, lane, *chosen);
  }
}

// Interaction: the widget, the hover test, then the gestures. Returns the hover.
LaneHover interaction(const LaneFrame& f) {
  automation_ui::AutomationUiState& st = f.st;
  const ImGuiIO& io = ImGui::GetIO();
  // The widget has the same label on each lane, so the track and parameter go on the ID stack to
  // tell them apart.
  ImGui::PushID(("lane" + f.track_id + f.lane.param).c_str());
  const widgets::Response res = widgets::sense("lane", f.clip);
  ImGui::PopID();
  const bool mouse_known = ImGui::IsMousePosValid();
  const panels::Vec2 mouse{io.MousePos.x, io.MousePos.y};
  const LaneHover hover = hover_test(f, res, mouse_known, mouse);
  // A new drag replaces any earlier one: a drag left behind by a lane that was hidden or
  // scrolled away mid-drag must not keep every lane from starting its own.
  if (res.held && !f.my_drag() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) start_drag(f);
  // Asked after start_drag, so a drag that has just begun already follows the pointer in this same
  // frame.
  const bool dragging_here = f.my_drag();
  if (dragging_here && res.held && mouse_known) continue_drag(f, mouse);
  // Drag end.
  bool drag_ended = false;
  if (dragging_here && !res.held) {
    // The drag is moved out and the state cleared first, so that from here on the lane no longer
    // counts as being dragged.
    automation_ui::LaneDrag d = std::move(*st.drag);
    st.drag.reset();
    drag_ended = true;
    // A drag that ended where it began sends nothing and so leaves no needless edit behind.
    if (!same_lane_points(d.working, d.start)) {
      automation_ui::send_automation_set(f.vio.sink, f.track_id, f.lane.param, d.working);
      // The generation and time of the release are stored with the points, for begin_frame to tell
      // when the edit can be dropped. The move comes last because the command above still needs
      // `working`.
      st.pending = PendingEdit{std::move(d), f.vio.snap.generation, f.vio.snap.frame_time};
    }
  }
  clicks_and_menu(f, res, drag_ended, mouse_known, mouse);
  return hover;
}

// 7. The curve, filled under while the lane plays back; a hint on an empty lane.
void lane_curve(const LaneFrame& f, const std::vector<Point>& shown) {
  ImDrawList* p = f.p;
  const LaneGeometry& g = f.g;
  const automation::ParamDesc& desc = f.desc;
  const panels::Rect clip = f.clip;
  if (shown.empty()) {
    panels::widgets::paint_text(p, panels::widgets::k_left_center,
                                "No automation yet: click to add a point, drag with the pencil to draw",
                                theme::k_text_faint, {clip.left + 10, f.lr.top + 11}, 10);
    return;
  }
  std::vector<ImVec2> curve;
  const float left = std::floor(clip.left), right = std::ceil(clip.right);
  // The curve is sampled every 1.5 px across the visible part: a width of 300 gives 200 steps and
  // 201 samples.
  const auto count = static_cast<int>((right - left) / 1.5f);
  std::size_t next = 0;
  while (next < shown.size() && g.x(shown[next].t) < clip.left) ++next;
  for (int s = 0; s <= count; ++s) {
    const float x = left + 1.5f * static_cast<float>(s);
    // Points that fall between two samples are added at their exact place; without them, peaks and
    // corners would be cut off by up to a sample's width.
    while (next < shown.size() && g.x(shown[next].t) <= x) {
      const Point& pt = shown[next];
      // After a held point the line first runs on at the old value up to this point's time, then
      // turns straight up or down. Without this corner the step would be drawn as a slope.
      if (next > 0 && shown[next - 1].curve == automation::Curve::hold)
        curve.push_back(v2(g.x(pt.t), g.y(desc.to_norm(shown[next - 1].v))));
      curve.push_back(v2(g.x(pt.t), g.y(desc.to_norm(pt.v))));
      ++next;
    }
    curve.push_back(v2(x, g.y(desc.to_norm(lane_value(shown, g.t(x), desc)))));
  }
  if (f.lane.read && curve.size() >= 2) {
    // The fill starts at the lane's bottom, or at zero for a parameter that runs from negative to
    // positive, so that both directions show. Volume and sends keep the bottom even when their
    // range includes zero.
    float base = g.y(0);
    if (desc.min < 0 && desc.max > 0 && f.lane.param != "volume" && f.lane.param.rfind("send:", 0) != 0)
      base = g.y(desc.to_norm(0));
    std::vector<::panels::Vec2> points;
    points.reserve(curve.size());
    for (const ImVec2& q : curve) points.push_back({q.x, q.y});
    inspector::panels::kit::fill_under(p, points, base, theme::packed(f.colour, 51),
                                       theme::packed(f.colour, 7));
  }
  p->AddPolyline(curve.data(), static_cast<int>(curve.size()), col(f.display), 0, 1.5f);
}

// 9. Point dots, the hovered and the moving one larger.
void point_dots(const LaneFrame& f, const std::vector<Point>& shown,
                std::optional<std::size_t> hovered_point) {
  const automation_ui::AutomationUiState& st = f.st;
  // The kind is checked first, because the slot is an index only for some kinds and can be a time
  // or empty for others.
  const std::optional<std::size_t> moving =
      f.my_drag() && st.drag->kind == DragKind::move_point
          ? std::optional<std::size_t>(static_cast<std::size_t>(*st.drag->slot))
          : std::nullopt;
  const Color dot = toward_white(f.display, 0.35);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const float x = f.g.x(shown[i].t);
    // Dots up to 6 px outside the visible part are still drawn, as the largest has a radius of 4.5
    // and would otherwise vanish while partly in view.
    if (x < f.clip.left - 6 || x > f.clip.right + 6) continue;
    const float y = f.g.y(f.desc.to_norm(shown[i].v));
    // An empty optional compares unequal to every index, so no dot is enlarged when nothing is
    // hovered or moved.
    const bool big = i == hovered_point || i == moving;
    const float radius = big ? 4.5f : 3;
    f.p->AddCircleFilled(v2(x, y), radius, big ? IM_COL32(255, 255, 255, 255) : col(dot));
    f.p->AddCircle(v2(x, y), radius, col(theme::k_line), 0, 1);
  }
}

// The read-out of a drag in progress beside the pointer (not a point move: that shows the point).
void drag_readout(const LaneFrame& f, const automation_ui::LaneDrag& d, panels::Vec2 mouse,
                  const ::tempo::TempoMap& map) {
  const LaneGeometry& g = f.g;
  const automation::ParamDesc& desc = f.desc;
  const double t = g.t(mouse.x);
  std::string text;
  panels::Vec2 at = mouse;
  if (d.kind == DragKind::bend) {
    const auto i = static_cast<std::size_t>(*d.slot);
    text = bend_readout_text(i < d.working.size() ? d.working[i].bend : 0.0);
  } else if (d.kind == DragKind::select_range) {
    // The drag may run to the left of the press, so the two times are put in order for the text.
    const double a = d.slot.value_or(t);
    text = menu::bar_beat_text(map, std::min(a, t)) + " \u2013 " + menu::bar_beat_text(map, std::max(a, t));
  } else if (d.kind == DragKind::offset_range || d.kind == DragKind::scale_range) {
    // Shows the curve's value at the pointer's time after and before the drag, with the box placed
    // on the changed curve and not at the pointer.
    const double now = lane_value(d.working, t, desc);
    at = {mouse.x, g.y(desc.to_norm(now))};
    text = desc.format(now) + "   (was " + desc.format(lane_value(d.start, t, desc)) + ")";
  } else if (d.kind == DragKind::pencil && d.slot) {
    at = {g.x(*d.slot), g.y(desc.to_norm(d.value))};
    Point last;
    last.t = *d.slot;
    last.v = d.value;
    text = desc.format(last.v) + "   " + menu::bar_beat_text(map, last.t);
  }
  if (!text.empty()) paint_readout(f.p, f.lr, f.clip.right, at.x, at.y, text, f.display);
}

// 12. Read-out label or hover guide.
void readout(const LaneFrame& f, const std::vector<Point>& shown, const LaneHover& hover) {
  ImDrawList* p = f.p;
  const LaneGeometry& g = f.g;
  const automation::ParamDesc& desc = f.desc;
  const panels::Rect lr = f.lr;
  const ::tempo::TempoMap map = ::tempo::map_of(f.project);
  const automation_ui::LaneDrag* d = f.my_drag() ? &*f.st.drag : nullptr;
  auto point_text = [&](const Point& pt) {
    return desc.format(pt.v) + "   " + menu::bar_beat_text(map, pt.t);
  };
  const bool mouse_known = ImGui::IsMousePosValid();
  const panels::Vec2 mouse{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
  // A moved point comes first and its box follows the point, which can lag behind the pointer
  // because of snapping or its neighbours. Next come a hovered point, any other drag, and last the
  // plain guide line.
  if (d && d->kind == DragKind::move_point && *d->slot < static_cast<double>(d->working.size())) {
    const Point& pt = d->working[static_cast<std::size_t>(*d->slot)];
    paint_readout(p, lr, f.clip.right, g.x(pt.t), g.y(desc.to_norm(pt.v)), point_text(pt), f.display);
  } else if (hover.point && !d) {
    const Point& pt = shown[*hover.point];
    paint_readout(p, lr, f.clip.right, g.x(pt.t), g.y(desc.to_norm(pt.v)), point_text(pt), f.display);
  } else if (d && mouse_known) {
    drag_readout(f, *d, mouse, map);
  } else if (hover.at) {
    const double t = g.t(hover.at->x);
    const double v = lane_value(shown, t, desc);
    const float y = g.y(desc.to_norm(v));
    const float gx = ::app::widgets::hairline_at(hover.at->x);
    p->AddLine(v2(gx, lr.top), v2(gx, lr.bottom), IM_COL32(255, 255, 255, 22));
    p->AddCircleFilled(v2(hover.at->x, y), 2.5f, IM_COL32(255, 255, 255, 255));
    paint_readout(p, lr, f.clip.right, hover.at->x, y, desc.format(v) + "   " + menu::bar_beat_text(map, t),
                  f.display);
  }
}

}  // namespace

}  // namespace app::arrange

namespace app::automation_ui {

void automation_lanes(const views::ViewIo& vio, AutomationUiState& st, bool pencil, panels::Rect visible,
                      const arrange::LaneGeometry& g, const std::string& track_id,
                      const automation::Lane& lane, const automation::ParamDesc& desc, Color colour,
                      const model::Track* track) {
  const panels::Rect lr = g.rect;
  const panels::Rect clip{std::max(visible.left, lr.left), std::max(visible.top, lr.top),
                          std::min(visible.right, lr.right), std::min(visible.bottom, lr.bottom)};
  // A lane scrolled out of sight skips the interaction too, so a drag on it neither goes on nor
  // ends until the lane is visible again or another drag replaces it.
  if (clip.width() <= 0 || clip.height() <= 0) return;
  const ImGuiIO& io = ImGui::GetIO();
  const auto [snap_on, grid] = vio.requests.arrangement_snap();
  // The values are matched to LaneFrame's members by position, so the order here has to follow the
  // order of declaration there.
  const arrange::LaneFrame f{vio,
                             st,
                             g,
                             track_id,
                             lane,
                             desc,
                             colour,
                             track,
                             vio.snap.project,
                             ImGui::GetWindowDrawList(),
                             lr,
                             clip,
                             io.KeyAlt,
                             io.KeyShift,
                             io.KeyCtrl,
                             pencil,
                             arrange::SnapRule{snap_on, grid, g.pps},
                             lane.read ? arrange::toward_white(colour, 0.28) : theme::k_text_faint,
                             arrange::LaneRef{track_id, lane.param}};
  ImDrawList* p = f.p;
  // Everything up to the matching pop is cut to the visible part; returning in between would leave
  // the clip rectangle on the draw list.
  p->PushClipRect(v2(clip.left, clip.top), v2(clip.right, clip.bottom), true);
  arrange::lane_background(f);
  arrange::time_selection(f);
  // Runs after the background is painted but before the curve, so a drag shows its result in the
  // same frame and not one later.
  const arrange::LaneHover hover = arrange::interaction(f);
  // The drag may have changed what is shown.
  const std::vector<Point>& shown = *f.shown();
  arrange::lane_curve(f, shown);
  arrange::point_dots(f, shown, hover.point);
  // 10. Bend handle.
  if (hover.segment) {
    // The handle sits halfway along the segment in time and at the curve's value there, so on a
    // bent segment it lies on the curve and not on the straight line between the points.
    const double tm = (shown[*hover.segment].t + shown[*hover.segment + 1].t) / 2;
    p->AddCircle(v2(g.x(tm), g.y(desc.to_norm(arrange::lane_value(shown, tm, desc)))), 4,
                 IM_COL32(255, 255, 255, 255), 0, 1.5f);
  }
  // 11. The bottom line.
  const float bottom = ::app::widgets::hairline_at(lr.bottom - 1);
  p->AddLine(v2(lr.left, bottom), v2(lr.right, bottom), col(theme::k_line));
  // Painted last, so the box lies over the curve and the dots.
  arrange::readout(f, shown, hover);
  p->PopClipRect();
}

}  // namespace app::automation_ui
