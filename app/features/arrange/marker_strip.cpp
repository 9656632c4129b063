/*
 * Draws the row of named song sections above the lanes and handles its seeking, dragging,
 * renaming, adding and menus. Each frame works on a sorted copy of the project's markers, in which
 * a dragged marker already has its new time, while the project changes only through commands. Drag
 * and rename outlast the frame in the arrangement state. Most commands are queued during the walk
 * over the markers and sent after it; adding a marker goes separately, because its reply opens the
 * rename field.
 */
#include "app/features/arrange/marker_strip.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/automation_button.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/views/view_io.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/selection.h"

namespace app::arrange {
namespace {

namespace theme = panels::theme;
using theme::rgb;
constexpr float k_strip = 18;

// Clamping comes before the narrowing cast, which would otherwise wrap a value outside 0 to 255.
std::uint8_t channel(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

// Returns an index into the colour table of marker_colour. Trailing digits go first, then the
// space before them, so "Chorus 2" becomes "chorus" and gives 1. Case is ignored, and a name that
// matches nothing, or is empty, gives 4.
int section_kind(std::string_view name) {
  std::string_view trimmed = util::trim_ascii(name);
  // The cast is needed because std::isdigit is undefined for negative values, which UTF-8 bytes
  // have where char is signed.
  while (!trimmed.empty() && std::isdigit(static_cast<unsigned char>(trimmed.back())))
    trimmed.remove_suffix(1);
  const std::string s = util::ascii_lower(util::trim_ascii(trimmed));
  if (s == "verse") return 0;
  if (s == "chorus" || s == "drop" || s == "hook") return 1;
  if (s == "bridge" || s == "solo" || s == "break") return 2;
  if (s == "build" || s == "prechorus" || s == "pre-chorus") return 3;
  if (s == "intro" || s == "outro") return 5;
  return 4;
}

// A colour set on the marker wins over the one derived from its name.
theme::Color marker_colour(std::string_view name, std::string_view colour_text) {
  if (!colour_text.empty()) return theme::hex(colour_text);
  static constexpr theme::Color k_classes[] = {rgb(0x6f, 0x8f, 0xb8), rgb(0xe3, 0xa5, 0x45),
                                               rgb(0x57, 0xb8, 0x94), rgb(0xb8, 0x7f, 0xc9),
                                               rgb(0xd4, 0x6a, 0x6a), rgb(0x8d, 0x93, 0x9c)};
  // The index isn't checked here: a new kind in section_kind needs its own entry in this table.
  return k_classes[section_kind(name)];
}

void marker_strip(const views::ViewIo& vio, ArrangeState& st, float left, float top, const TimeView& view) {
  const model::Project& project = vio.snap.project;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const ImGuiIO& io = ImGui::GetIO();
  const float lanes_left = view.lanes.left, right = view.lanes.right, bottom = top + k_strip;
  const float mid = top + k_strip / 2;
  const SnapRule rule{st.shared.snap, st.shared.grid, view.zoom};
  auto snapped = [&](double t) { return snap_clip_time(rule, project, io.KeyAlt, t); };
  // Holds the commands in the order they arise until the markers and menus are done.
  std::vector<Command> queue;

  // Header part.
  p->AddRectFilled(ImVec2(left, top), ImVec2(lanes_left, bottom), theme::packed(theme::k_panel));
  p->AddLine(ImVec2(left, bottom - 1), ImVec2(lanes_left, bottom - 1), theme::packed(theme::k_line));
  panels::widgets::caps(p, panels::widgets::k_left_center, "MARKERS", theme::k_text_faint, {left + 10, mid});
  const widgets::Response pencil =
      widgets::chip("auto_pencil", {lanes_left - 86, top + 2, lanes_left - 44, bottom - 2}, "Draw", st.pencil,
                    theme::k_accent);
  widgets::hover_text(pencil, "Pencil: drag in an automation lane to draw (or hold " +
                                  std::string(shortcuts::modifier_name(shortcuts::Modifier::command)) +
                                  " while dragging)");
  if (pencil.clicked) st.pencil = !st.pencil;
  automation_button(vio, st.automation, {lanes_left - 40, top + 2, lanes_left - 6, bottom - 2}, app::k_master,
                    "Master", true);

  // Lanes part.
  p->AddRectFilled(ImVec2(lanes_left, top), ImVec2(right, bottom), theme::packed(theme::k_panel));
  p->AddLine(ImVec2(lanes_left, bottom - 1), ImVec2(right, bottom - 1), theme::packed(theme::k_line));
  std::vector<automation::Marker> markers(project.markers.begin(), project.markers.end());
  // The dragged time is put in before sorting, so the neighbours' ends follow the drag. The sort
  // is stable: markers at the same time keep the project's order.
  if (st.marker_drag)
    for (automation::Marker& m : markers)
      if (m.id == st.marker_drag->id) m.time = st.marker_drag->time;
  std::stable_sort(markers.begin(), markers.end(),
                   [](const auto& a, const auto& b) { return a.time < b.time; });
  if (markers.empty())
    panels::widgets::paint_text(
        p, panels::widgets::k_left_center,
        "Double-click to name a section  \u00b7  right-click to find the sections from the arrangement",
        theme::k_text_faint, {lanes_left + 10, mid}, 10.0f);
  const double end_of_song = song_end(project);
  bool over_marker = false;
  // Reaches down to the bottom of the lanes, not just the strip, because each marker also draws a
  // line through them.
  p->PushClipRect(ImVec2(lanes_left, top), ImVec2(right, view.lanes.bottom), true);
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const automation::Marker& m = markers[i];
    // A marker without a length runs to the next one, and the last to the end of the song, but
    // never to before its own start. Markers at 0, 8 and 24 in a song of 40 s end at 8, 24 and 40.
    const double end = m.length > 0             ? m.time + m.length
                       : i + 1 < markers.size() ? markers[i + 1].time
                                                : std::max(end_of_song, m.time);
    const float x0 = view.x(m.time), x1 = view.x(end);
    // The marker in a drag keeps its gesture when dragged out of sight, so that it still lands.
    const bool dragged = st.marker_drag && st.marker_drag->id == m.id;
    if (!dragged && (x1 < lanes_left || x0 > right)) continue;
    const theme::Color c = marker_colour(m.name, m.color);
    // Leaves a gap of one point before the next section, yet keeps even a very short one 2 points
    // wide.
    const float body_right = std::max(x1 - 1, x0 + 2);
    // Mixes 26 % of the marker's colour into a dark base: a red of 227 becomes 0.26 * (227 - 25) +
    // 25, rounded to 78.
    const theme::Color body = rgb(channel(0.26 * (c.r - 25) + 25), channel(0.26 * (c.g - 27) + 27),
                                  channel(0.26 * (c.b - 30) + 30));
    p->AddRectFilled(ImVec2(x0, top + 2), ImVec2(body_right, bottom - 2), theme::packed(body), 2);
    p->AddRectFilled(ImVec2(x0, top + 2), ImVec2(x0 + 2.5f, bottom - 2), theme::packed(c), 1);
    const float lx = widgets::hairline_at(x0);
    p->AddLine(ImVec2(lx, view.lanes.top), ImVec2(lx, view.lanes.bottom), IM_COL32(c.r, c.g, c.b, 40));
    const bool renaming = st.shared.marker_rename && st.shared.marker_rename->id == m.id;
    if (!renaming)
      panels::widgets::text_clipped(p, {x0 + 7, top + 2, body_right - 3, bottom - 2}, m.name,
                                    rgb(channel(c.r + (255 - c.r) * 0.62), channel(c.g + (255 - c.g) * 0.62),
                                        channel(c.b + (255 - c.b) * 0.62)),
                                    10.5f);
    // Only about the width of the name reacts as the marker, and at least 26 points. "Chorus" in a
    // body of 200 points gets 6 * 6.4 + 16 = 54.4; the rest of the body belongs to the strip
    // below.
    const float w = std::min(std::max(body_right - x0, 26.0f),
                             std::max(26.0f, static_cast<float>(util::char_count(m.name)) * 6.4f + 16));
    // The widget is named after the marker's id and not its index, which can change when a drag
    // reorders the copy.
    const widgets::Response res = widgets::sense(
        "marker" + m.id, {std::max(x0, lanes_left), top + 2, std::min(x0 + w, right), bottom - 2});
    over_marker = over_marker || res.hovered;
    if (res.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
      menu::open_marker_menu(st.marker_menu, m, end);
    if (res.hovered || (st.marker_drag && st.marker_drag->id == m.id))
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // Stores how far from the marker's start the press was, so it doesn't jump to the pointer.
    // Grabbed at 8.3 s, a marker at 8 s has a grab of 0.3, and a pointer at 12.4 s puts it at 12.1
    // before snapping.
    if (res.held && !st.marker_drag && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      const automation::Marker* orig = nullptr;
      for (const automation::Marker& o : project.markers) orig = o.id == m.id ? &o : orig;
      st.marker_drag =
          MarkerDrag{m.id, view.t(io.MouseClickedPos[0].x) - (orig ? orig->time : m.time), m.time};
    }
    if (st.marker_drag && st.marker_drag->id == m.id) {
      // Without a valid pointer position the marker keeps its last time.
      if (res.held && ImGui::IsMousePosValid()) {
        st.marker_drag->time = snapped(view.t(io.MousePos.x) - st.marker_drag->grab);
      } else if (!res.held) {
        // Copied because the reset destroys the drag, while the comparison below still needs its
        // id and time. A marker that lands where it was sends nothing.
        const MarkerDrag d = *st.marker_drag;
        st.marker_drag.reset();
        for (const automation::Marker& o : project.markers)
          if (o.id == d.id && std::abs(o.time - d.time) > 0.000001)
            queue.push_back(
                Command{"marker_set", nlohmann::json{{"marker", d.id}, {"time", time_arg(d.time)}}});
      }
    } else if (res.double_clicked) {
      // The false asks for keyboard focus when the field is first drawn.
      st.shared.marker_rename = MarkerRename{m.id, m.name, false};
    } else if (res.clicked) {
      queue.push_back(Command{"transport_seek", nlohmann::json{{"time", m.time}}});
    }
    if (renaming) {
      MarkerRename& rn = *st.shared.marker_rename;
      ImGui::SetCursorScreenPos(ImVec2(x0, top + 2));
      ImGui::PushItemWidth(120);
      // Focus is requested once only; asking in every frame would pull it back and keep the field
      // from closing.
      if (!rn.focus_given) {
        ImGui::SetKeyboardFocusHere();
        rn.focus_given = true;
      }
      char buf[256];
      // The buffer is refilled from the kept text in each frame, and edits are copied back, so the
      // text outlives this local array.
      std::snprintf(buf, sizeof buf, "%s", rn.text.c_str());
      {
        // 10.5-point text in a field as tall as the section's body.
        constexpr float k_size = 10.5f;
        const views::TextSizeScope size(k_size);
        // The padding fills the field up to the body's height: (18 - 4 - 10.5) / 2 = 1.75 points
        // above and below the text.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x,
                                                               std::max(0.0f, (k_strip - 4 - k_size) / 2)));
        // The name opens selected: typing replaces it.
        if (ImGui::InputText("##rename", buf, sizeof buf, ImGuiInputTextFlags_AutoSelectAll)) rn.text = buf;
        ImGui::PopStyleVar();
      }
      ImGui::PopItemWidth();
      // Runs in the one frame where the field loses focus, however that happened. The field closes
      // in any case, but Escape, a blank name or an unchanged one sends no command.
      if (!ImGui::IsItemActive() && rn.focus_given && ImGui::IsItemDeactivated()) {
        const std::string text(util::trim_ascii(rn.text));
        if (!ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) && !text.empty() && text != m.name)
          queue.push_back(Command{"marker_set", nlohmann::json{{"marker", m.id}, {"name", text}}});
        st.shared.marker_rename.reset();
      }
    }
  }
  p->PopClipRect();

  // The empty strip: a double-click adds a section.
  const widgets::Response strip = widgets::sense("marker_strip", {lanes_left, top, right, bottom});
  std::optional<nlohmann::json> added;
  if (strip.double_clicked && !over_marker && ImGui::IsMousePosValid())
    added = nlohmann::json{{"name", "Section " + std::to_string(project.markers.size() + 1)},
                           {"time", time_arg(snapped(view.t(io.MousePos.x)))}};

  if (strip.hovered && !over_marker && ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
      ImGui::IsMousePosValid())
    menu::open_ruler_marker_menu(st.marker_menu, snapped(view.t(io.MousePos.x)));
  menu::marker_menus(st.marker_menu, vio.requests, project);

  for (Command& c : queue) vio.sink.send(c.name, std::move(c.args));
  // The added section's name field opens at once, so the name typed next lands in it.
  if (added) {
    // The name has to be read before the arguments are moved into the call. The reply handler
    // keeps it as the rename field's first text, and holds the shared state by reference, so that
    // state must outlive the reply.
    std::string name = (*added)["name"].get<std::string>();
    // A refused add is reported as any other edit's error.
    vio.sink.send_reporting(
        "marker_add", std::move(*added),
        [&shared = st.shared, name = std::move(name)](views::CommandSink& sink,
                                                      const commands::CmdResult& r) {
          if (!r) {
            sink.show_status(r.error(), true);
            return;
          }
          // The field needs the new marker's id to find its marker, so a reply without a text id
          // opens none.
          if (r.value().is_object() && r.value().contains("id") && r.value()["id"].is_string())
            shared.marker_rename = MarkerRename{r.value()["id"].get<std::string>(), name, false};
        });
  }
}

}  // namespace app::arrange
