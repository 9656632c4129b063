/*
 * Draws the arrangement's video lane and turns mouse input on it into seeks, moves, hit points and
 * menu actions. video_lane() runs the frame: it looks up the file, gathers the shared values in a
 * VideoLaneFrame and passes them to the header, block, hit points, gestures and menus in that
 * order. The block is drawn at the start given by shown_start(), which prefers a running drag,
 * then a move already sent, then the project's value. Edits leave through the io, while
 * VideoLaneState carries the drag, the awaited start, the file lookup and the viewer switch from
 * one frame to the next.
 */
#include "app/features/arrange/video_lane.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/arrange/timeline.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/automation/time_language.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/context_menus.h"
#include "ui/view_calc/ruler_grid.h"
#include "video/lib/timecode.h"
#include "video/video_cmd/resolve.h"

namespace app::video_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using theme::Color;
using theme::rgb;

constexpr Color k_video = rgb(0x4f, 0xb3, 0xc8);
// k_same absorbs floating point error, both when two times are compared and when a product is
// floored to a frame.
constexpr double k_path_memory_seconds = 2.0, k_pending_seconds = 1.0, k_same = 0.000001;

using ::app::widgets::col;
using ::app::widgets::v2;

// The start timecode and the offset are floored to frames separately and then added. At 25 fps, a
// tc_start of 3600 and an offset of 1.5 seconds give 90000 + 37 = 90037 frames. Without k_same, a
// product of 49.9999999999 would count as frame 49 instead of 50.
std::string tc(const model::Video& v, double seconds_from_tc_start) {
  const auto frames = static_cast<std::int64_t>(std::floor(v.tc_start * v.fps + k_same)) +
                      static_cast<std::int64_t>(std::floor(v.fps * seconds_from_tc_start + k_same));
  return ::video::timecode::frames_to_tc(frames, v.drop_frame, v.fps);
}

// What the lane's sections read: the video, the band the lane takes and whether its file is found.
struct VideoLaneFrame {
  // The references point at the arguments of video_lane(), so a frame must not outlive that call.
  const views::ViewIo& io;
  VideoLaneState& st;
  const arrange::TimeView& view;
  const model::Video& v;
  ImDrawList* p;
  // lanes_left is the border: the header takes left to lanes_left, the block and the hit points
  // lanes_left to right.
  float top, bottom, left, lanes_left, right;
  bool found;
};

// The header: the name, the file's line and the viewer's switch.
void lane_header(const VideoLaneFrame& f) {
  VideoLaneState& st = f.st;
  const model::Video& v = f.v;
  ImDrawList* p = f.p;
  const float top = f.top, bottom = f.bottom;
  const float left = f.left, lanes_left = f.lanes_left;
  const bool found = f.found;
  p->AddRectFilled(v2(left, top), v2(lanes_left, bottom), col(theme::k_bar));
  p->AddLine(v2(left, bottom - 1), v2(lanes_left, bottom - 1), col(theme::k_line), 1);
  p->AddRectFilled(v2(left, top), v2(left + 3, bottom), col(k_video));
  const panels::Rect caption =
      pw::caps(p, pw::k_left_center, "VIDEO", theme::k_text_faint, {left + 12, top + 13});
  // The name ends 78 points before the lanes, which leaves a gap of 8 to the chip that starts at
  // 70.
  pw::text_clipped(p, {caption.right + 8, top + 4, lanes_left - 78, top + 22}, v.name,
                   found ? theme::k_text : theme::k_error, 12.5f);
  pw::text_clipped(p, {left + 12, top + 23, lanes_left - 8, bottom - 4}, info_line(v, found),
                   theme::k_text_dim, 10);
  const widgets::Response viewer =
      widgets::chip("video_viewer_btn", {lanes_left - 70, top + 5, lanes_left - 8, top + 23}, "Viewer",
                    !st.viewer_hidden, theme::k_accent);
  widgets::hover_text(viewer, "Show or hide the video viewer (" + shortcuts::key_hint("video_viewer") + ")");
  if (viewer.clicked) st.viewer_hidden = !st.viewer_hidden;
}

// The lanes part: the video's block from `x0` to `x1` (starting at `s`), its filmstrip and label.
void lane_block(const VideoLaneFrame& f, const views::Area& area, double s, float x0, float x1) {
  VideoLaneState& st = f.st;
  const model::Video& v = f.v;
  ImDrawList* p = f.p;
  const float top = f.top, bottom = f.bottom;
  const arrange::TimeView& view = f.view;
  const float lanes_left = f.lanes_left, right = f.right;
  const bool found = f.found;
  p->AddRectFilled(v2(lanes_left, top), v2(right, bottom), col(theme::k_window));
  p->AddLine(v2(lanes_left, bottom - 1), v2(right, bottom - 1), col(theme::k_line), 1);
  // x0 and x1 may lie far outside the lane. Texts are placed from the visible part, so they stay
  // readable when the block's start is scrolled away.
  const float vis_left = std::max(x0, lanes_left), vis_right = std::min(x1, right);
  p->PushClipRect(v2(lanes_left, top), v2(right, bottom), true);
  if (vis_right - vis_left > 0) {
    p->AddRectFilled(v2(x0, top + 3), v2(x1, bottom - 3), col(theme::k_bar), 2);
    if (!found) {
      pw::paint_text(p, pw::k_left_center, "Video file not found \u2014 click to find it", theme::k_error,
                     {vis_left + 10, (top + bottom) / 2}, 11);
    } else if (!st.filmstrip.times.empty()) {
      const float tw = tile_width(v.width, v.height);
      const std::size_t count = st.filmstrip.times.size();
      // Seconds between two pictures, which takes the times to start at 0 and be evenly spaced.
      // With one picture the duration stands in, held to at least 0.5 because the step is a
      // divisor below.
      const double step = count >= 2 ? st.filmstrip.times[1] : std::max(v.duration, 0.5);
      const float limit = std::max({x0 + 1, vis_left, area.clip.left});
      // The last tile is cut at the block's end rather than overhang it.
      p->PushClipRect(v2(lanes_left, top), v2(std::min(x1, right), bottom), true);
      // Starts at the tile that covers the left limit, so a long video scrolled far in does not
      // walk through its hidden tiles. With x0 + 1 at -398, tiles 50 wide and the limit at 100,
      // 498 / 50 gives tile 9, which spans 52 to 102.
      auto first = static_cast<std::int64_t>(std::floor((limit - (x0 + 1)) / tw));
      for (std::int64_t k = std::max<std::int64_t>(first, 0);; ++k) {
        const float xt = x0 + 1 + static_cast<float>(k) * tw;
        if (xt > std::min(x1 - 1, right)) break;
        // Picks the picture nearest to the tile's left edge: with a step of 2, a tile 5.2 seconds
        // in rounds 2.6 to picture 3. The time is held at 0 before the cast, since a negative
        // number would wrap to a huge index and show the last picture.
        const auto index =
            std::min(static_cast<std::size_t>(std::llround(std::max(view.t(xt) - s, 0.0) / step)), count - 1);
        // A picture without a texture gets a plain tile in its place, so the strip keeps its
        // spacing.
        const auto tex = st.filmstrip.textures.find(index);
        if (tex != st.filmstrip.textures.end())
          p->AddImage(reinterpret_cast<ImTextureID>(tex->second), v2(xt, top + 4), v2(xt + tw, bottom - 4),
                      ImVec2(0, 0), ImVec2(1, 1), IM_COL32(200, 200, 200, 255));
        else
          p->AddRectFilled(v2(xt + 1, top + 5), v2(xt + tw - 1, bottom - 5), col(theme::k_chip));
        const float edge = widgets::hairline_at(xt + tw);
        p->AddLine(v2(edge, top + 4), v2(edge, bottom - 4), IM_COL32(0, 0, 0, 127), 1);
      }
      p->PopClipRect();
    }
    widgets::hairline_outline(p, {x0, top + 3, x1, bottom - 3},
                              found ? col(k_video, 140) : col(theme::k_error), 2);
    // At rest s equals v.start and the label shows the start timecode. While the block is held 2
    // seconds later, it reads 2 seconds more.
    const std::string label = v.name + "  " + tc(v, s - v.start);
    // The text plus 5 points on each side, cut to the visible part less 2 on each side. At 20
    // points or less the label is left out.
    const float pill_w = std::min(pw::text_width(label, 10) + 10, vis_right - vis_left - 4);
    if (pill_w > 20) {
      p->AddRectFilled(v2(vis_left + 2, top + 5), v2(vis_left + 2 + pill_w, top + 19), IM_COL32(0, 0, 0, 158),
                       2);
      pw::text_clipped(p, {vis_left + 7, top + 5, vis_left + 2 + pill_w - 5, top + 19}, label, theme::k_text,
                       10);
    }
  }
  p->PopClipRect();
}

// Hit points: a line over the clip lanes, a marker in the lane, each its own click area. True
// when one was clicked.
bool lane_hits(const VideoLaneFrame& f, double s) {
  // The result matters to the caller: the lane's click area lies under the markers, and a click on
  // a marker must not also seek to the pointer's position.
  const views::ViewIo& io = f.io;
  VideoLaneState& st = f.st;
  const model::Video& v = f.v;
  ImDrawList* p = f.p;
  const float top = f.top, bottom = f.bottom;
  const arrange::TimeView& view = f.view;
  const float lanes_left = f.lanes_left, right = f.right;
  const model::Project& project = io.snap.project;
  bool hit_clicked = false;
  for (const model::Hit& hit : v.hits) {
    const float x = view.x(s + hit.time);
    // The margin of 6 exceeds the marker's half width of 5, so a marker is skipped only once no
    // part of it reaches into the lanes.
    if (x < lanes_left - 6 || x > right + 6) continue;
    // The faint line crosses the clip lanes and is clipped to them. The clip is taken off again
    // before the marker is drawn in the video's own lane.
    p->PushClipRect(v2(lanes_left, view.lanes.top), v2(right, view.lanes.bottom), true);
    const float lx = widgets::hairline_at(x);
    p->AddLine(v2(lx, view.lanes.top), v2(lx, view.lanes.bottom), col(k_video, 96), 1);
    p->PopClipRect();
    p->AddLine(v2(x, top), v2(x, bottom), col(k_video), 1.5f);
    p->AddTriangleFilled(v2(x - 5, top), v2(x + 5, top), v2(x, top + 7), col(k_video));
    const widgets::Response r = widgets::sense("hit" + hit.id, {x - 4.5f, top, x + 4.5f, bottom});
    if (r.hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      const automation::BarBeat bb = automation::bar_beat(project, s + hit.time);
      // hit.time counts from the video's start, so s is added to get a project time. The beat is
      // floored: bar 5, beat 3.75 reads 5.3.
      widgets::hover_text(r, hit.name + "  \u00b7  " + tc(v, s + hit.time - v.start) + "  \u00b7  bar " +
                                 std::to_string(static_cast<long long>(bb.bar)) + "." +
                                 std::to_string(static_cast<long long>(std::floor(bb.beat))));
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        // The popup stays open over later frames, so the hit it belongs to is kept in the state
        // for lane_menus() to read.
        st.hit_menu = hit.id;
        ImGui::OpenPopup("video_hit_menu");
      }
    }
    if (r.clicked) {
      io.sink.send("transport_seek", {{"time", s + hit.time}});
      hit_clicked = true;
    }
  }
  return hit_clicked;
}

// The lane's own gestures: drag the block, click to seek or find the file, double-click for a hit.
void lane_gestures(const VideoLaneFrame& f, float x0, float x1) {
  const views::ViewIo& io = f.io;
  VideoLaneState& st = f.st;
  const model::Video& v = f.v;
  const float top = f.top, bottom = f.bottom;
  const arrange::TimeView& view = f.view;
  const float lanes_left = f.lanes_left, right = f.right;
  const bool found = f.found;
  const model::Project& project = io.snap.project;
  const widgets::Response r = widgets::sense("video_lane", {lanes_left, top, right, bottom});
  const ImGuiIO& in = ImGui::GetIO();
  // The block as drawn, 3 points inside the lane's top and bottom.
  const panels::Rect block{x0, top + 3, x1, bottom - 3};
  const bool in_block = block.contains({in.MousePos.x, in.MousePos.y});
  if (r.hovered && in_block && !st.drag) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // A drag begins only after 2 points of movement, so the grab is measured from where the button
  // went down, not from where the pointer is now.
  const ImVec2 press = in.MouseClickedPos[0];
  // The grab is the distance in seconds from the block's start to the press. Pressed at 12 on a
  // block that starts at 10, it is 2, and a pointer at 15 puts the start at 13. A block whose file
  // is not found cannot be dragged.
  if (r.held && !st.drag && found && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2) &&
      block.contains({press.x, press.y}))
    st.drag = VideoDrag{view.t(press.x) - v.start, v.start};
  if (st.drag) {
    // The toolkit's one hand shape stands for the grabbing hand of a move.
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    double start = std::max(view.t(in.MousePos.x) - st.drag->grab, 0.0);
    // Alt suspends the snapping for as long as it is held. The limit at 0 is applied again because
    // snapping may move the start.
    if (const auto [snap, grid] = io.requests.arrangement_snap(); snap && !in.KeyAlt)
      start = std::max(arrange::snap_clip_time({snap, grid, view.zoom}, project, false, start), 0.0);
    st.drag->start = start;
    // Nothing is sent before the release, so one drag makes one command, and none when the block
    // ends where it began.
    if (!r.held) {
      const double to = st.drag->start;
      st.drag.reset();
      if (std::abs(to - v.start) > k_same) {
        // The start as sent, so that the snapshot agrees with it once the move is applied.
        const nlohmann::json start = arrange::time_arg(to);
        // shown_start() keeps the block here until the project agrees, otherwise it would jump
        // back for a moment after the drop. It compares numbers, so the plain start is kept when
        // the argument is not one.
        st.pending_start = std::make_pair(start.is_number() ? start.get<double>() : to, io.snap.frame_time);
        io.sink.send("video_offset", {{"start", start}});
      }
    }
  } else if (r.clicked) {
    // Reached only when no drag was running, so the release that ends a drag does not seek as
    // well.
    if (found)
      io.sink.send("transport_seek", {{"time", arrange::time_arg(std::max(view.t(in.MousePos.x), 0.0))}});
    else
      io.requests.relink_video();
  }
  // The time sent is a position on the timeline, whereas hit.time counts from the video's start.
  if (r.double_clicked && in_block && found)
    io.sink.send("video_hit_add", {{"time", arrange::time_arg(std::max(view.t(in.MousePos.x), 0.0))}});
  if (r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("video_lane_menu");
}

// The lane's and a hit point's menus, and what was chosen in them.
void lane_menus(const VideoLaneFrame& f) {
  const views::ViewIo& io = f.io;
  VideoLaneState& st = f.st;
  const model::Video& v = f.v;
  const bool found = f.found;
  // Both menus leave their choice here, and it is carried out after their popups are ended.
  // EndPopup() belongs only to a popup whose begin returned true.
  std::optional<menu::MenuAction> chosen;
  if (::app::widgets::begin_popup("video_lane_menu")) {
    menu::VideoLaneState info;
    info.has_video = found;
    info.hit_points = v.hits.size();
    info.viewer_hidden = st.viewer_hidden;
    info.cut_search_running = io.requests.finding_video_cuts();
    info.playhead = io.snap.transport.position;
    info.sound_track = v.audio_track;
    info.commands_available = io.requests.video_commands_available();
    chosen = menu::draw_menu(video_lane_menu(info));
    ImGui::EndPopup();
  }
  if (::app::widgets::begin_popup("video_hit_menu")) {
    chosen = menu::draw_menu(hit_point_menu(st.hit_menu, io.requests.video_commands_available()));
    ImGui::EndPopup();
  }
  if (!chosen) return;
  // Three local actions are carried out here, and everything else goes on to perform(). A new
  // local action of this lane needs its own branch.
  if (chosen->kind == menu::MenuAction::Kind::local && chosen->name == menu::k_toggle_viewer) {
    st.viewer_hidden = !st.viewer_hidden;
  } else if (chosen->kind == menu::MenuAction::Kind::local && chosen->name == menu::k_relink_video) {
    io.requests.relink_video();
  } else if (chosen->kind == menu::MenuAction::Kind::local && chosen->name == menu::k_video_action) {
    // Parsing without exceptions turns malformed text into a value that is not an object, so it
    // falls through the check and runs nothing. A missing or empty action is ignored too.
    const nlohmann::json args = nlohmann::json::parse(chosen->args, nullptr, false);
    if (args.is_object() && args.value("action", "") != "")
      io.requests.run_video_action(args.value("action", ""));
  } else {
    io.requests.perform(*chosen);
  }
}

}  // namespace

// Gives the resolved file, or nothing when there is no video or it is not found. This runs each
// frame, so the answer is remembered for 2 seconds, a failed lookup included: one made at 10.0 is
// repeated from 12.0 on. A changed video path or project folder changes the key and forces a new
// lookup at once.
std::optional<std::string> video_key(VideoLaneState& st, const model::Project& project, double frame_time) {
  if (!project.video) return std::nullopt;
  const std::string folder = project.path.value_or("");
  const std::string key = project.video->path + "|" + folder;
  if (st.path_memory && st.path_memory->key == key &&
      frame_time - st.path_memory->time < k_path_memory_seconds)
    return st.path_memory->found;
  st.path_memory = VideoLaneState::PathMemory{key, ::video::resolve(project.video->path, folder), frame_time};
  return st.path_memory->found;
}

std::string fps_text(double fps) {
  // A rate within k_same of a whole number is written without decimals, so 25.0 gives 25, while
  // 29.97 goes to short_number().
  if (std::abs(fps - std::round(fps)) <= k_same)
    return std::to_string(static_cast<long long>(std::llround(fps)));
  return tempo_ui::short_number(fps);
}

std::string info_line(const model::Video& v, bool found) {
  if (!found) return "File not found  \u00b7  click the lane to find it";
  return std::to_string(v.width) + "\u00d7" + std::to_string(v.height) + "  \u00b7  " + fps_text(v.fps) +
         " fps  \u00b7  starts " + tc(v, 0) + "  \u00b7  " + std::to_string(v.hits.size()) + " hits";
}

// Width of a filmstrip tile for a picture 38 points high: 1920 by 1080 gives about 67.6. A zero
// size counts as 1, which avoids a division by zero, and the aspect limits keep extreme formats
// between 15.2 and 114 points.
float tile_width(std::uint32_t width, std::uint32_t height) {
  const float aspect = std::clamp(static_cast<float>(std::max<std::uint32_t>(width, 1)) /
                                      static_cast<float>(std::max<std::uint32_t>(height, 1)),
                                  0.4f, 3.0f);
  return std::max(aspect * 38.0f, 8.0f);
}

// Dropped at 12 while the project still says 10, the block stays at 12 until the project reads 12.
// If that has not happened after more than 1 second, the wait is given up and the project's value
// shows again, so a move that never took effect does not stick.
double shown_start(VideoLaneState& st, const model::Video& video, double frame_time) {
  if (st.drag) return st.drag->start;
  if (st.pending_start) {
    if (std::abs(st.pending_start->first - video.start) <= k_same ||
        frame_time - st.pending_start->second > k_pending_seconds)
      st.pending_start.reset();
    else
      return st.pending_start->first;
  }
  return video.start;
}

void video_lane(const views::ViewIo& io, VideoLaneState& st, const views::Area& area,
                const VideoLaneBand& band, const arrange::TimeView& view) {
  const model::Project& project = io.snap.project;
  if (!project.video) return;
  const model::Video& v = *project.video;
  const float top = band.top, left = band.left, lanes_left = band.lanes_left, right = band.right;
  ImDrawList* p = area.painter;
  const float bottom = top + k_video_lane_height;
  const bool found = video_key(st, project, io.snap.frame_time).has_value();
  st.lanes_rect = panels::Rect{lanes_left, view.lanes.top, right, view.lanes.bottom};

  const VideoLaneFrame f{io, st, view, v, p, top, bottom, left, lanes_left, right, found};
  lane_header(f);
  // Read before the gestures run, so a start changed by a drag in this frame is drawn in the next
  // one.
  const double s = shown_start(st, v, io.snap.frame_time);
  const float x0 = view.x(s), x1 = view.x(s + v.duration);
  lane_block(f, area, s, x0, x1);
  if (!lane_hits(f, s)) lane_gestures(f, x0, x1);
  // Comes last so that a menu opened by a right click above can already appear in the same frame.
  lane_menus(f);
}

}  // namespace app::video_ui
