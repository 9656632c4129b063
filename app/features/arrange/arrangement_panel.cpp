/*
 * Runs one frame of the arrangement in a fixed order, because later steps depend on what earlier
 * ones settle. Fit, wheel input, row layout, scroll limits and playhead following first bring
 * zoom, time offset and vertical scroll in `st.shared` to their final values. One `TimeView` and
 * one `RowLayout` are then built from these and handed to the clip lanes, the ruler, the headers
 * and the strips, so that all of them line up. Project data is read from the snapshot, view
 * settings are changed directly in the record, and seeks, actions and menu choices leave through
 * `vio.sink` and `vio.requests`.
 */
#include "app/features/arrange/arrangement_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/features/arrange/arrange_replies.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/automation_button.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/arrange/clip_lanes.h"
#include "app/features/arrange/file_drop.h"
#include "app/features/arrange/loop_range.h"
#include "app/features/arrange/marker_strip.h"
#include "app/features/arrange/timeline.h"
#include "app/features/arrange/track_header.h"
#include "app/features/arrange/video_lane.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/takes/take_comp.h"
#include "app/features/takes/take_lanes.h"
#include "app/features/tempo/ruler_paint.h"
#include "app/features/tempo/tempo_lane.h"
#include "app/features/ux/add_track_menu.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/shell/shell.h"
#include "app/kit/shortcuts/shortcut_tooltip.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/key_codes.h"
#include "ui/actions/selection.h"

namespace app::arrange {
namespace {

namespace theme = panels::theme;
using ::app::widgets::col;
using ::app::widgets::v2;
using theme::rgb;

// Mode 1 shows the lane unconditionally. Mode 2 shows it while the project holds at least one
// tempo point or signature entry, so it can appear or vanish as the project is edited. Any other
// value hides it.
bool tempo_lane_shown(const ArrangeState& st, const model::Project& p) {
  if (st.shared.tempo_lane_mode == 1) return true;
  return st.shared.tempo_lane_mode == 2 && (!p.tempo.points.empty() || !p.tempo.sigs.empty());
}

// Bar numbers and beat ticks of the visible range (the shared ruler).
void paint_ruler(ImDrawList* p, panels::Rect r, const ::tempo::TempoMap& map, const TimeView& view) {
  // The qualified name picks the shared painter instead of this wrapper. The two lambdas give it
  // both directions of the view's mapping, time to x and x to time, and they borrow `view` for the
  // length of the call.
  arrange::paint_ruler(
      p, {r.left, r.top, r.right, r.bottom}, map, [&view](double t) { return view.x(t); },
      [&view](float x) { return view.t(x); });
}

}  // namespace

// A request made while the lanes are 50 points wide or less stays pending, so a later frame with a
// usable width carries it out. Once the width is good the request is used up, even if the song
// ends at 1 s or earlier and the zoom is left alone.
void fit_to_song(ArrangeState& st, const model::Project& project, float lanes_width) {
  if (!st.shared.fit_pending || lanes_width <= 50) return;
  st.shared.fit_pending = false;
  const double end = song_end(project);
  if (end <= 1) return;
  // Leaves 28 points free after the song's end. Lanes 1028 points wide and a 200 s song give (1028
  // - 28) / 200 = 5 points per second, if the zoom limits allow it. A song that would need less
  // than `k_min_zoom` runs past the right edge.
  st.shared.px_per_sec = std::clamp((lanes_width - 28) / end, k_min_zoom, k_max_zoom);
  st.shared.view_start = 0;
}

// Keeps the time under the anchor where it is: that time is `view_start + a / old`, and the new
// start is the same time less `a / new`. With start 10 s, anchor 200 and zoom 100 doubled to 200,
// the start becomes 10 + 2 - 1 = 11 s, and the anchor shows 12 s before and after.
void zoom_about(ArrangeState& st, double f, float a) {
  // Written as a negated "greater than" so that a NaN factor returns here too, as comparisons with
  // NaN are false. Otherwise it would spread into the zoom and the view start.
  if (!(std::abs(f - 1) > 0.0001)) return;
  const double old = st.shared.px_per_sec;
  st.shared.px_per_sec = std::clamp(old * f, k_min_zoom, k_max_zoom);
  // Uses the clamped zoom, not `old * f`, so zooming on at a limit does not make the view drift.
  // Near the song's start the floor of 0 wins, and the anchored time may then move.
  st.shared.view_start = std::max(0.0, st.shared.view_start + a / old - a / st.shared.px_per_sec);
}

// Turns the page when the playhead passes 97% of the visible span or lies before its start, and
// puts it 8% in from the left. With 1000 points at 100 points per second the span is 10 s: from
// start 0 a playhead just past 9.7 s moves the start to about 8.9 s. As this is tested in each
// frame of playback, scrolling the playhead out of sight is undone at once.
void follow_playhead(ArrangeState& st, const app::TransportStatus& transport, float lanes_width) {
  if (!transport.playing || st.clip_drag) return;
  const double v = lanes_width / st.shared.px_per_sec;
  const double p = transport.position;
  if (p < st.shared.view_start || p > st.shared.view_start + 0.97 * v)
    st.shared.view_start = std::max(0.0, p - 0.08 * v);
}

namespace {

// The ruler: bar numbers and beat ticks, the loop band, and the seek of a click or drag on it.
void ruler_row(const views::ViewIo& vio, ArrangeState& st, ImDrawList* p, const panels::Rect& r,
               float lanes_left, const TimeView& view, const ::tempo::TempoMap& map) {
  const ImGuiIO& io = ImGui::GetIO();
  const panels::Rect ruler{lanes_left, r.top, r.right, r.top + k_ruler_height};
  p->AddRectFilled(v2(ruler.left, ruler.top), v2(ruler.right, ruler.bottom), col(theme::k_bar));
  p->AddRectFilled(v2(ruler.left, ruler.top), v2(ruler.right, ruler.top + 11), col(theme::k_panel));
  paint_ruler(p, ruler, map, view);
  const widgets::Response res = widgets::sense("ruler", ruler);
  // The loop band is offered the ruler's response first. When it returns true the pointer is
  // taken, and the seek below is left out for this frame.
  const bool band = loop_band(st, vio.snap, vio.sink, p, view, r.top, r.bottom, map, res.hovered, res.held,
                              res.clicked, res.double_clicked);
  // ImGui reports a missing mouse with a huge negative position, which would turn into a
  // meaningless seek time, hence the validity test.
  if (!band && (res.held || res.clicked) && ImGui::IsMousePosValid()) {
    const SnapRule rule{st.shared.snap, st.shared.grid, st.shared.px_per_sec};
    const double t = snap_clip_time(rule, vio.snap.project, io.KeyAlt, view.t(io.MousePos.x));
    // A held button gets here in each frame, so a seek goes out only if the snapped time differs
    // from the last one sent by more than a microsecond. A fresh press is let through regardless:
    // playback may have moved on since, and clicking the same spot has to bring the playhead back.
    if (std::abs(t - st.seek_memory) > 0.000001 || ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      st.seek_memory = t;
      vio.sink.send("transport_seek", {{"time", time_arg(t)}});
    }
  }
  // The tip is limited to the part of the ruler from 15 points down.
  if (res.hovered && io.MousePos.y >= r.top + 15) widgets::hover_text(res, "Click to move the playhead");
}

// The add-track row under the last track: its buttons run the new-track actions.
void add_row(views::AppRequests& requests, const panels::Rect& r, float y) {
  if (y >= r.bottom) return;
  ImDrawList* hp = ImGui::GetWindowDrawList();
  panels::widgets::caps(hp, panels::widgets::k_left_center, "ADD", theme::k_text_faint,
                        {r.left + 12, y + 20});
  struct Add {
    const char* action;
    int icon;
  };
  // Each entry pairs an action id with its icon. The id also names the button for ImGui, supplies
  // the shortcut tip and is what a click runs, so ids have to stay distinct. The loop below has
  // the table's length of 5 written out.
  static constexpr Add k_adds[] = {
      {"new_audio", 14}, {"new_instrument", 15}, {"new_drums", 16}, {"new_bus", 17}, {"record_now", 34}};
  float x = r.left + 46;
  for (std::size_t i = 0; i < 5; ++i) {
    // Sets the last button apart by 8 more points. Buttons are 32 wide in steps of 36, so they
    // start at 46, 82, 118, 154 and then 198 points from the left edge.
    if (i == 4) x += 8;
    const panels::Rect b{x, y + 7, x + 32, y + 33};
    // The button's hover look without an icon of its own; the icon stays amber at rest too.
    const widgets::Response res =
        widgets::icon(std::string("addrow") + k_adds[i].action, b, widgets::k_no_icon, false);
    widgets::paint_icon(hp, k_adds[i].icon, b, theme::k_accent);
    // The row moves with the vertical scroll, which may leave it between pixels.
    ::app::widgets::hairline_outline(hp, b, col(theme::k_divider), 3);
    if (i == 4) hp->AddCircleFilled(v2(b.right - 6, b.top + 6), 2.5f, col(theme::k_record));
    shortcuts::hover_with_shortcut(res, k_adds[i].action);
    if (res.clicked) requests.run_action(k_adds[i].action);
    x += 36;
  }
}

// The corner's tools after the add-track chip: the tempo lane toggle, the cut tool, snap and
// the grid menu.
void corner_tools(views::AppRequests& requests, ArrangeState& st, ImDrawList* p, const panels::Rect& r,
                  float lanes_left, bool tempo_shown) {
  const ImGuiIO& io = ImGui::GetIO();
  const float cy = r.top + 15;
  {
    const panels::Rect b{r.left + 86, cy - 10, r.left + 110, cy + 10};
    const widgets::Response res = widgets::sense("tempo_lane_toggle", b);
    const theme::Color fill = tempo_shown   ? rgb(0x5e, 0x4f, 0x38)
                              : res.hovered ? theme::k_chip_hover
                                            : theme::k_chip;
    p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom), col(fill), 2);
    p->AddRect(v2(b.left, b.top), v2(b.right, b.bottom), col(theme::k_line), 2, 0, 1);
    const theme::Color ic = tempo_shown ? theme::k_accent : res.hovered ? theme::k_text : theme::k_text_dim;
    // This painter is given alpha in the top byte, then red, green and blue. ImGui's default
    // packing has red in the lowest byte, so a value from `col` would swap red and blue here.
    transport::paint_small_icon(
        p, {b.left, b.top, b.right, b.bottom},
        (std::uint32_t{ic.a} << 24) | (std::uint32_t{ic.r} << 16) | (std::uint32_t{ic.g} << 8) | ic.b);
    widgets::hover_text(res, "Tempo lane: tempo changes, ramps and meter changes");
    // The click acts on what is seen, not on the stored mode: a visible lane goes to 0 and a
    // hidden one to 1. The content-dependent mode 2 is therefore left at the first click, and this
    // button does not bring it back.
    if (res.clicked) st.shared.tempo_lane_mode = tempo_shown ? 0 : 1;
  }
  {
    const widgets::Response res =
        widgets::icon("cut_tool", {r.left + 114, cy - 10, r.left + 138, cy + 10}, 10, st.shared.cut_tool);
    shortcuts::hover_with_shortcut(res, "split_tool");
    if (res.clicked) requests.run_action("split_tool");
  }
  // `take_view_escape` stands last so that it is called only when the cut tool is on, no text
  // field wants the keys and no modifier is down. In other cases Escape is not asked for here and
  // stays available to others.
  if (st.shared.cut_tool && !io.WantTextInput && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt &&
      ::app::shell::take_view_escape())
    st.shared.cut_tool = false;
  {
    // This chip and the grid menu are placed from the column's right edge, while the tools before
    // them are placed from its left. At the header width of 304 the cut tool ends at 138 and this
    // chip starts at 168, so a narrower column would use up that gap first.
    const widgets::Response res = widgets::chip("snap", {lanes_left - 136, cy - 10, lanes_left - 90, cy + 10},
                                                "Snap", st.shared.snap, theme::k_accent);
    widgets::hover_text(res, "Snap to grid (hold Alt to bypass while dragging)");
    if (res.clicked) st.shared.snap = !st.shared.snap;
  }
  if (widgets::chip("grid_menu", {lanes_left - 86, cy - 10, lanes_left - 8, cy + 10},
                    tempo_ui::grid_label(st.shared.grid), false, theme::k_accent)
          .clicked)
    ImGui::OpenPopup("grid_menu_popup");
  // The popup has to be opened and begun under the same ImGui ID scope, since its name is hashed
  // with the current ID stack. A choice is passed on as a request and `st.shared.grid` is not
  // written here.
  if (::app::widgets::begin_popup("grid_menu_popup")) {
    if (const auto chosen = menu::draw_menu(menu::snap_menu(st.shared.grid))) requests.perform(*chosen);
    ImGui::EndPopup();
  }
}

// The playhead over the ruler and the lanes, and the toast at the bottom while it lasts.
void playhead_and_toast(const views::ViewIo& vio, ArrangeState& st, ImDrawList* p, const panels::Rect& r,
                        float lanes_left, const TimeView& view) {
  // Skipped when the position is scrolled out of the lanes, with one point of tolerance on the
  // left so that rounding does not hide a playhead at the very start.
  const float ph = view.x(vio.snap.transport.position);
  if (ph >= lanes_left - 1 && ph <= r.right) {
    const ImU32 c = col(vio.snap.transport.recording ? theme::k_record : theme::k_accent);
    const float line_x = ::app::widgets::hairline_at(ph);  // one pixel column
    p->AddLine(v2(line_x, r.top + 12), v2(line_x, r.bottom), c, 1);
    p->AddTriangleFilled(v2(ph - 5, r.top + 19), v2(ph + 5, r.top + 19), v2(ph, r.top + 28), c);
  }
  if (!st.shared.toast) return;
  // The toast's second member is its start time and has to be on the same clock as `frame_time`.
  // After 4 s the toast is removed from the shared record.
  const double age = vio.snap.frame_time - st.shared.toast->second;
  if (age > 4) {
    st.shared.toast.reset();
    return;
  }
  // Opaque until 3.6 s, then fading over the last 0.4 s. At an age of 3.8 s this gives 0.2 / 0.4 =
  // 0.5, which scales the shadow, the fill, the outline and the text alike.
  const float a = std::clamp(static_cast<float>((4 - age) / 0.4), 0.0f, 1.0f);
  const float w = panels::widgets::text_width(st.shared.toast->first, 12) + 32;
  const float cx = (lanes_left + r.right) / 2, ty = r.bottom - 34;
  const ImVec2 a0(cx - w / 2, ty - 15), a1(cx + w / 2, ty + 15);
  auto fade = [a](theme::Color c) { return IM_COL32(c.r, c.g, c.b, static_cast<int>(c.a * a)); };
  ::app::widgets::soft_shadow(p, a0, a1, {ImVec2(0, 6), 18, 0, static_cast<int>(140 * a), 9});
  p->AddRectFilled(a0, a1, fade(rgb(0x24, 0x27, 0x2c)), 9);
  ::app::widgets::hairline_outline(p, {a0.x, a0.y, a1.x, a1.y}, fade(rgb(0x3a, 0x3f, 0x46)), 9);
  panels::widgets::paint_text(p, panels::widgets::k_center, st.shared.toast->first,
                              theme::rgb(0xd9, 0xdc, 0xe1, static_cast<std::uint8_t>(255 * a)), {cx, ty}, 12);
  // Asks for another frame as long as the toast is up. Without it an idle window would neither
  // fade the toast nor reach the frame that removes it.
  vio.sink.request_repaint();
}

}  // namespace

void arrangement_panel(const views::ViewIo& vio, ArrangeState& st, const views::Area& area) {
  const model::Project& project = vio.snap.project;
  ImDrawList* p = area.painter;
  const panels::Rect r = area.rect;
  const ImGuiIO& io = ImGui::GetIO();
  // Has to be filled before `row_layout`, which is given its address to work out the rows.
  st.take_offsets = takes_ui::request_take_scores(vio, st.takes, project.tracks);
  const float lanes_left = r.left + k_header_width;
  // Taken once for the whole frame. A click on the toggle further down changes the mode but not
  // this value, so the layout and the drawing agree until the next frame.
  const bool tempo_shown = tempo_lane_shown(st, project);
  // The fixed strips stack up above the rows: with the tempo lane shown and no video, the rows
  // start 30 + 54 + 18 = 102 points below the panel's top.
  const float lanes_top = r.top + k_ruler_height + (tempo_shown ? k_tempo_lane : 0) + k_marker_strip +
                          (project.video ? video_ui::k_video_lane_height : 0.0f);
  const float lanes_width = r.right - lanes_left;

  // View steps: fit, wheel and pinch, scroll limits, follow.
  fit_to_song(st, project, lanes_width);
  // This region starts at the panel's top, so the wheel also works over the ruler and the strips.
  // The clip test leaves out parts of the panel that are cut off.
  const bool over_lanes = io.MousePos.x >= lanes_left && io.MousePos.x <= r.right && io.MousePos.y >= r.top &&
                          io.MousePos.y <= r.bottom && io.MousePos.x >= area.clip.left &&
                          io.MousePos.x <= area.clip.right && io.MousePos.y >= area.clip.top &&
                          io.MousePos.y <= area.clip.bottom;
  // Starts at the first row, not at the panel's top, so the wheel does nothing over the corner
  // controls.
  const bool over_headers = io.MousePos.x >= r.left && io.MousePos.x < lanes_left &&
                            io.MousePos.y >= lanes_top && io.MousePos.y <= r.bottom;
  if (over_lanes) {
    // One notch up multiplies the zoom by 1.1 and one notch down divides it by 1.1, so equal turns
    // cancel out unless a limit was hit. The anchor is the pointer's distance from the lanes' left
    // edge.
    if (io.KeyCtrl && io.MouseWheel != 0)
      zoom_about(st, std::pow(1.1, io.MouseWheel), io.MousePos.x - lanes_left);
    // Dividing by the zoom turns 30 points per wheel unit into seconds, so the content moves
    // equally far on screen at any zoom.
    if (io.MouseWheelH != 0)
      st.shared.view_start = std::max(0.0, st.shared.view_start - io.MouseWheelH * 30 / st.shared.px_per_sec);
    if (!io.KeyCtrl && io.MouseWheel != 0) st.shared.vscroll -= io.MouseWheel * 30;
  } else if (over_headers && io.MouseWheel != 0) {
    st.shared.vscroll -= io.MouseWheel * 30;
  }
  // The rows are laid out with a scroll that has not been limited yet, because the limit depends
  // on the content height this call yields. The limited value is written into `rows.vscroll`
  // below, before anything is drawn from it.
  RowLayout rows =
      row_layout(project, st.shared.track_height, lanes_top, st.shared.vscroll, &st.take_offsets);
  st.shared.rows_top = lanes_top;
  st.shared.row_tops = rows.top;
  float master_block = 0;
  for (const automation::Lane& l : project.master.automation.lanes)
    master_block += l.shown ? k_lane_height : 0;
  // Adds the 22-point "Master" title strip, which is drawn only when at least one master lane is
  // shown. This sum has to match what the header column draws, or the last lane could not be
  // scrolled fully into view.
  if (master_block > 0) master_block += 22;
  const float content = rows.top.back() + k_add_row + master_block;
  // The floor of 0 covers content shorter than the panel. It also keeps the clamp below valid, as
  // `std::clamp` needs a lower bound that is not above the upper one.
  const float max_scroll = std::max(0.0f, content - (r.bottom - lanes_top));
  st.shared.vscroll = std::clamp(st.shared.vscroll, 0.0f, max_scroll);
  rows.vscroll = st.shared.vscroll;
  follow_playhead(st, vio.snap.transport, lanes_width);

  // Built only now because fit, wheel and follow may each have changed the start or the zoom.
  // Building it earlier would draw this frame on an outdated axis.
  const TimeView view{{lanes_left, lanes_top, r.right, r.bottom}, st.shared.view_start, st.shared.px_per_sec};
  const ::tempo::TempoMap map = ::tempo::map_of(project);

  // Clip lanes.
  clip_lanes(vio, st, area, view, rows);
  take_dropped_files(vio, st, view, rows, SnapRule{st.shared.snap, st.shared.grid, st.shared.px_per_sec});

  ruler_row(vio, st, p, r, lanes_left, view, map);

  // Header column.
  p->AddRectFilled(v2(r.left, lanes_top), v2(lanes_left, r.bottom), col(theme::k_panel));
  // The header records start empty in each frame, before the track headers run.
  // `header_control_pressed` is read again after the column is done, to decide whether a click
  // drops the insert focus.
  st.header_insert_drop_targets.clear();
  st.header_drop_areas.clear();
  st.header_control_pressed = false;
  views::child_area("headers", {r.left, lanes_top, lanes_left, r.bottom}, [&](const views::Area&) {
    // The takes header takes the pointer before the track headers (the first item under the
    // pointer gets it) but is drawn over them: its own draw channel.
    ImDrawList* channels = ImGui::GetWindowDrawList();
    channels->ChannelsSplit(2);
    channels->ChannelsSetCurrent(1);
    takes_ui::takes_header(vio, st.takes, {r.left, lanes_top, lanes_left, r.bottom}, rows,
                           !st.shared.headers_hide_inserts);
    // From here to the merge everything goes to the lower channel: track headers, lane headers,
    // the master block and the add-track row. The merge has to come before the child area ends,
    // while this draw list is still the current one.
    channels->ChannelsSetCurrent(0);
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
      const model::Track& t = project.tracks[i];
      const float y = rows.y(i);
      // The shown lanes sit at the bottom of the track's row, under its take lanes.
      const float lanes_y = rows.y(i + 1) - k_lane_height * static_cast<float>(shown_lanes(t.automation));
      automation_ui::lane_headers(vio, {r.left, lanes_top, lanes_left, r.bottom}, t.id, t.automation.lanes,
                                  lanes_y, lane_colour(t));
      // Tests only the header part of the row. The lane headers were handled before it because
      // they can still be in view when the header above them has scrolled away, and they do their
      // own skipping.
      if (y > r.bottom || y + st.shared.track_height < lanes_top) continue;
      track_inserts::track_header(vio, st, {r.left, y, lanes_left, y + st.shared.track_height}, i, t);
    }
    // The master's automation block under the add-track row.
    const auto shown_master =
        std::count_if(project.master.automation.lanes.begin(), project.master.automation.lanes.end(),
                      [](const automation::Lane& l) { return l.shown; });
    // Leaves `k_add_row` points under the last track for the add-track buttons, which are drawn at
    // that gap's top edge below.
    const float y_master = rows.y(project.tracks.size()) + k_add_row;
    if (shown_master > 0 && y_master < r.bottom) {
      ImDrawList* hp = ImGui::GetWindowDrawList();
      hp->AddRectFilled(v2(r.left, y_master), v2(lanes_left, y_master + 22), col(theme::k_bar));
      hp->AddRectFilled(v2(r.left, y_master), v2(r.left + 5, y_master + 22), col(theme::k_text_dim));
      const float top_line = ::app::widgets::hairline_at(y_master);
      const float bottom_line = ::app::widgets::hairline_at(y_master + 21);
      hp->AddLine(v2(r.left, top_line), v2(lanes_left, top_line), col(theme::k_line));
      hp->AddLine(v2(r.left, bottom_line), v2(lanes_left, bottom_line), col(theme::k_line));
      panels::widgets::paint_text(hp, panels::widgets::k_left_center, "Master", theme::k_text,
                                  {r.left + 30, y_master + 11}, 12.0f);
      automation_ui::lane_headers(vio, {r.left, lanes_top, lanes_left, r.bottom}, app::k_master,
                                  project.master.automation.lanes, y_master + 22, theme::k_text_dim);
    }
    add_row(vio.requests, {r.left, lanes_top, lanes_left, r.bottom}, rows.y(project.tracks.size()));
    channels->ChannelsMerge();
  });
  track_inserts::header_insert_drag(vio, st);
  // Has to follow the header column, since a press on a header control is known only once the
  // headers have run in this frame. A left click anywhere else clears the focused insert.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !st.header_control_pressed) st.focused_insert.reset();

  // Corner controls.
  const float cy = r.top + 15;
  p->AddRectFilled(v2(r.left, r.top), v2(lanes_left, r.top + k_ruler_height), col(theme::k_bar));
  if (widgets::chip("add_track", {r.left + 8, cy - 10, r.left + 82, cy + 10}, "+ Track", false,
                    theme::k_accent)
          .clicked)
    ImGui::OpenPopup("add_track_menu");
  if (::app::widgets::begin_popup("add_track_menu")) {
    ux::add_track_menu(vio);
    ImGui::EndPopup();
  }
  corner_tools(vio.requests, st, p, r, lanes_left, tempo_shown);

  // Tempo and meter lane, marker strip.
  float band = r.top + k_ruler_height;
  // `band` moves down past each strip that is shown. These steps have to mirror the sum in
  // `lanes_top`, or the strips would overlap the rows or leave a gap.
  if (tempo_shown) {
    tempo_ui::tempo_lane(vio, st, {r.left, band, lanes_left, band + k_tempo_lane},
                         {lanes_left, band, r.right, band + k_tempo_lane}, view);
    band += k_tempo_lane;
  }
  marker_strip(vio, st, r.left, band, view);
  // Without a video in the project the stored rectangle is cleared, so no area from an earlier
  // frame stays behind for a lane that is no longer drawn.
  if (st.video) {
    if (project.video)
      video_ui::video_lane(vio, *st.video, area, {band + k_marker_strip, r.left, lanes_left, r.right}, view);
    else
      st.video->lanes_rect.reset();
  }

  playhead_and_toast(vio, st, p, r, lanes_left, view);

  // Separators. A 1-point line runs half a point right of and below the points it is given, so
  // each is given the pixel it fills: the lanes' first column (the header column is a child
  // area drawn over this list) and the ruler's last row.
  p->AddLine(v2(lanes_left, r.top), v2(lanes_left, r.bottom), col(theme::k_line), 1);
  p->AddLine(v2(r.left, r.top + k_ruler_height - 1), v2(r.right, r.top + k_ruler_height - 1),
             col(theme::k_line), 1);
}

}  // namespace app::arrange
