/*
 * Draws the project's folder listing from a cached JSON reply and turns clicks, menu picks and
 * drags into application requests. While a saved project is shown, a frame first lets
 * request_files and poll_status refresh the record, then paints tiles, buttons, groups and the
 * status strip from whatever answer it holds. Replies arrive between frames through
 * on_project_files, which fills the same record and clears in_flight so that another request can
 * go out. Row menus merely note a choice, and the panel acts on it once the list is finished. A
 * drag lives in the record across frames until the button is released.
 */
#include "app/app/projects/files_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app/app.h"
#include "app/app/commands.h"
#include "app/features/projects/project_buttons.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/shell/shell.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/library/paths.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/projects_model/project_texts.h"

namespace app::projects_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using theme::rgb;
using Json = nlohmann::json;

// Shared by the ring of an unused file, its UNUSED tag and the UNUSED AUDIO figure, so a new value
// recolours all three.
constexpr theme::Color k_files_amber = rgb(0xd9, 0xb8, 0x3c);
constexpr theme::Color k_files_teal = rgb(0x4f, 0xb3, 0xc8);
constexpr double k_files_refetch = 0.8;  // seconds between requests while the project changes

// Sends at most one listing request at a time. A missing answer or a stale mark asks without
// delay; a mere change of generation waits until more than 0.8 s have passed since the last
// request. If the generation goes from 5 to 7 within that time, one request covers both steps and
// records 7.
void request_files(const views::ViewIo& io, FilesPanelState& st) {
  const views::Snapshot& snap = io.snap;
  const bool changed =
      st.asked_generation != snap.generation && snap.frame_time - st.asked_at > k_files_refetch;
  if (st.in_flight || !(st.answer.is_null() || st.stale || changed)) return;
  st.in_flight = true;
  // Cleared as the request goes out, not when the reply lands: a stale mark set in between
  // survives and causes one more read afterwards.
  st.stale = false;
  st.asked_generation = snap.generation;
  st.asked_at = snap.frame_time;
  io.requests.request_project_files();
}

// A poll that yields nothing leaves the previous status in place, so the strip at the bottom keeps
// its text between reads.
void poll_status(const views::ViewIo& io, FilesPanelState& st) {
  // The first answer is read at once.
  if (auto status = io.requests.poll_project_status(st.status.is_null() ? 0.0 : k_status_poll))
    st.status = std::move(*status);
}

// Draws one button at `x` and moves `x` past it, so successive calls lay out a row from left to
// right: a label 60 wide gives a button of 80 and the next one starts 86 further on. A disabled
// button still senses the pointer to show `disabled_tip`, but returns false when clicked.
bool action_button(ImDrawList* p, float& x, float top, const char* id, std::string_view label, bool enabled,
                   std::string_view tip, std::string_view disabled_tip) {
  const float w = pw::text_width(label, 11.5f) + 20;
  const widgets::Response r = widgets::sense(std::string("files_act") + id, {x, top, x + w, top + 24});
  p->AddRectFilled(ImVec2(x, top), ImVec2(x + w, top + 24),
                   theme::packed(r.hovered && enabled ? theme::k_chip_hover : theme::k_chip), 4);
  widgets::hairline_outline(p, {x, top, x + w, top + 24}, theme::packed(theme::k_line), 4);
  pw::paint_text(p, pw::k_center, label, enabled ? theme::k_text : theme::k_text_faint, r.rect.center(),
                 11.5f);
  widgets::hover_text(r, enabled ? tip : disabled_tip);
  x += w + 6;
  return enabled && r.clicked;
}

// The groups with their rows; the menu's choices and a started drag land in the slots.
void file_groups(ImDrawList* p, float left, float right, FilesPanelState& st, FileMenuChoice& choice,
                 const projects_ui::DisplayPrefix& shown) {
  const std::vector<FileGroup> groups = file_group_list(st.answer);
  for (const FileGroup& g : groups) {
    // Headers and rows are painted at absolute positions taken from the layout cursor; the Dummy
    // after each one moves the cursor on by the same height. Those two heights must agree, or rows
    // overlap and the scroll range is wrong.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const widgets::Response head = widgets::sense("grp" + g.id, {left, at.y, right, at.y + 26});
    p->AddRectFilled(ImVec2(left, at.y), ImVec2(right, at.y + 26),
                     theme::packed(head.hovered ? theme::k_chip : theme::k_bar));
    p->AddLine(ImVec2(left, at.y + 25), ImVec2(right, at.y + 25), theme::packed(theme::k_line));
    const bool collapsed = st.collapsed.contains(g.id);
    const float tx = left + 14, ty = at.y + 13;
    if (collapsed)
      p->AddTriangleFilled(ImVec2(tx - 2, ty - 4), ImVec2(tx + 3, ty), ImVec2(tx - 2, ty + 4),
                           theme::packed(theme::k_text_dim));
    else
      p->AddTriangleFilled(ImVec2(tx - 4, ty - 2), ImVec2(tx + 4, ty - 2), ImVec2(tx, ty + 3),
                           theme::packed(theme::k_text_dim));
    const panels::Rect cap =
        pw::caps(p, pw::k_left_center, g.label, g.warning ? theme::k_error : theme::k_text, {left + 26, ty});
    pw::paint_text(p, pw::k_left_center, std::to_string(g.files.size()), theme::k_text_faint,
                   {cap.right + 8, ty}, 10);
    // A group whose sizes add up to zero shows its file count alone.
    if (g.bytes > 0)
      pw::paint_text(p, pw::k_right_center, library::human_size(g.bytes), theme::k_text_dim, {right - 12, ty},
                     10);
    ImGui::Dummy(ImVec2(right - left, 26));
    // Collapsing is remembered by group id in the record, so it outlasts a new listing.
    // `collapsed` was read before this toggle, so the click shows from the next frame.
    if (head.clicked) collapsed ? (void)st.collapsed.erase(g.id) : (void)st.collapsed.insert(g.id);
    if (collapsed) continue;
    // An empty open group keeps one line of text of header height in place of rows.
    if (g.files.empty()) {
      const ImVec2 e = ImGui::GetCursorScreenPos();
      pw::paint_text(p, pw::k_left_center,
                     g.id == "audio" ? "Recordings and collected files land here" : "Nothing bounced yet",
                     theme::k_text_faint, {left + 26, e.y + 13}, 11);
      ImGui::Dummy(ImVec2(right - left, 26));
      continue;
    }
    for (const Json& f : g.files) {
      const FileRow row = file_row(f, g.id, shown);
      const std::string& path = row.path;
      const ImVec2 r0 = ImGui::GetCursorScreenPos();
      const float y = r0.y, cy = y + 12.5f;
      // All rows use the same widget and popup names; the path on the id stack tells them apart.
      // The popup must be opened and begun inside this scope, and the PopID at the end of the row
      // has to be reached on every path.
      ImGui::PushID(path.c_str());
      const widgets::Response r = widgets::sense("file", {left, y, right, y + 25});
      if (r.hovered) p->AddRectFilled(ImVec2(left, y), ImVec2(right, y + 25), theme::packed(theme::k_bar));
      const ImVec2 m(left + 16, cy);
      switch (row.marker) {
        case FileRow::Marker::missing:
          p->AddCircleFilled(m, 3, theme::packed(theme::k_error));
          break;
        case FileRow::Marker::used:
          p->AddCircleFilled(m, 3, theme::packed(theme::k_ok));
          break;
        case FileRow::Marker::unused:
          p->AddCircle(m, 2.8f, theme::packed(k_files_amber), 0, 1.2f);
          break;
        case FileRow::Marker::plain:
          p->AddRectFilled(ImVec2(m.x - 2.5f, m.y - 3), ImVec2(m.x + 2.5f, m.y + 3),
                           theme::packed(theme::k_text_faint), 1);
          break;
      }
      // The name and the tag end where the leftmost column drawn begins.
      float name_right = right - 12;
      if (!row.size.empty())
        name_right =
            pw::paint_text(p, pw::k_right_center, row.size, theme::k_text_dim, {right - 12, cy}, 10).left;
      // The columns end at fixed distances from the right edge, 12, 74 and 130, while their texts
      // vary in width. Taking the minimum keeps the leftmost start: with right at 500, a size 40
      // wide starts at 448, a duration 30 wide at 396, so the name must stop before 396.
      if (!row.duration.empty())
        name_right = std::min(name_right, pw::paint_text(p, pw::k_right_center, row.duration,
                                                         theme::k_text_dim, {right - 74, cy}, 10)
                                              .left);
      // The rate column needs a list wider than 400; at exactly 400 it is left out and the name
      // gets the space.
      if (right - left > 400)
        name_right = std::min(name_right,
                              pw::paint_text(p, pw::k_right_center, row.rate,
                                             row.rate == "\u2014" ? theme::k_text_faint : theme::k_text_dim,
                                             {right - 130, cy}, 10)
                                  .left);
      // Drawn after the columns because it sits 8 to the left of whichever starts first; the name
      // then ends before the tag.
      if (row.unused_tag)
        name_right = pw::caps(p, pw::k_right_center, "UNUSED", k_files_amber, {name_right - 8, cy}).left;
      const theme::Color name_color = g.id == "missing" ? theme::k_error
                                      : row.unused_tag  ? theme::k_text_dim
                                                        : theme::k_text;
      pw::text_clipped(p, {left + 28, y, name_right - 8, y + 25}, row.name, name_color, 11.5f);
      widgets::hover_text(r, row.hover);
      // The first row to report a drag keeps it until release, and a row without a path cannot
      // start one. Path and name are copied, since the listing may be replaced while the drag goes
      // on.
      if (r.dragging && !st.dragged && !path.empty()) st.dragged = {{path, row.name}};
      if (r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("file_row_menu");
      if (::app::widgets::begin_popup("file_row_menu")) {
        file_row_menu(path, row.tracked, g.id, choice);
        ImGui::EndPopup();
      }
      ImGui::Dummy(ImVec2(right - left, 25));
      ImGui::PopID();
    }
  }
}

// The label that follows the pointer while a file is dragged out of the list; a release outside
// the panel hands the file to the window's drop list.
void file_drag(views::CommandSink& sink, FilesPanelState& st, panels::Rect panel) {
  // Runs once a frame after the list. While the left button is down it draws the label; the first
  // frame with the button up counts as the release.
  if (!st.dragged) return;
  const ImVec2 mouse = ImGui::GetMousePos();
  if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    // The foreground list lies above all windows and is not clipped to the panel, so the label
    // stays visible over the arrangement.
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    const std::string& name = st.dragged->second;
    const float w = pw::text_width(name, 11.5f) + 22;
    const ImVec2 a(mouse.x + 12, mouse.y + 10), b(a.x + w, a.y + 24);
    fg->AddRectFilled(a, b, theme::packed(theme::k_chip), 4);
    widgets::hairline_outline(fg, {a.x, a.y, b.x, b.y}, theme::packed(theme::k_accent), 4);
    pw::paint_text(fg, pw::k_center, name, theme::k_text, {(a.x + b.x) / 2, (a.y + b.y) / 2}, 11.5f);
    // Asks for another frame so that the label keeps up with the pointer.
    sink.request_repaint();
    return;
  }
  // A release over the panel itself cancels the drag. The record is cleared either way, which lets
  // the next drag begin.
  if (!panel.contains({mouse.x, mouse.y})) shell::add_dropped_files({st.dragged->first});
  st.dragged.reset();
}

}  // namespace

// Without a files view in the table there is no record to fill and the reply is dropped. The
// in_flight flag is cleared on success and failure alike; left set, it would block all later
// requests.
void on_project_files(app::App& app, const commands::CmdResult& reply) {
  auto* view = app.view_table.find<FilesPanelView>(views::Slot::project_files);
  if (view == nullptr) return;
  FilesPanelState& st = view->record();
  st.in_flight = false;
  st.answer = reply ? *reply : Json();
}

// Sets a mark and sends nothing: the read happens when the panel is next drawn for a saved project
// with no request outstanding.
void project_files_stale(app::App& app) {
  if (auto* view = app.view_table.find<FilesPanelView>(views::Slot::project_files))
    view->record().stale = true;
}

// These texts are also the keys file_row_menu compares, so a changed wording has to be changed
// there too.
std::vector<std::string> file_row_menu_items(bool can_add, const std::string& group) {
  std::vector<std::string> items{"Show in Folder"};
  if (can_add) items.emplace_back("Add to a New Track");
  if (group == "backups") items.emplace_back("Restore This Autosave");
  return items;
}

// The final branch takes any text not matched before it as a restore, so a new menu item needs a
// branch of its own.
void file_row_menu(const std::string& path, bool can_add, const std::string& group, FileMenuChoice& choice) {
  for (const std::string& item : file_row_menu_items(can_add, group)) {
    if (!ImGui::Button(item.c_str())) continue;
    if (item == "Show in Folder")
      choice.reveal = path;
    else if (item == "Add to a New Track")
      choice.add_to_track = path;
    else
      choice.restore = path;
    // A plain ImGui button does not close the popup it sits in, unlike a menu item.
    ImGui::CloseCurrentPopup();
  }
}

void project_files_panel(const views::ViewIo& io, FilesPanelState& st, const views::Area& area) {
  const panels::Rect P = area.rect;
  // An area this small is skipped before anything is drawn or requested.
  if (P.width() < 2 || P.height() < 2) return;
  const model::Project& project = io.snap.project;
  ImDrawList* p = area.painter;
  const float L = P.left + 12, R = P.right - 12;
  p->AddRectFilled(ImVec2(P.left, P.top), ImVec2(P.right, P.bottom), theme::packed(theme::k_panel));
  p->AddRectFilled(ImVec2(P.left, P.top), ImVec2(P.right, P.top + 30), theme::packed(theme::k_bar));
  p->AddLine(ImVec2(P.left, P.top + 30), ImVec2(P.right, P.top + 30), theme::packed(theme::k_line));
  pw::caps(p, pw::k_left_center, "PROJECT FILES", theme::k_text_dim, {L, P.top + 15});
  const panels::Vec2 xc{P.right - 16, P.top + 15};
  const widgets::Response close = widgets::sense("files_close", {xc.x - 10, xc.y - 10, xc.x + 10, xc.y + 10});
  const ImU32 xcol = theme::packed(close.hovered ? theme::k_text : theme::k_text_faint);
  // Two diagonal strokes, each 7 long.
  const float h = 3.5f / std::sqrt(2.0f);
  p->AddLine(ImVec2(xc.x - h, xc.y - h), ImVec2(xc.x + h, xc.y + h), xcol, 1.4f);
  p->AddLine(ImVec2(xc.x - h, xc.y + h), ImVec2(xc.x + h, xc.y - h), xcol, 1.4f);
  if (close.clicked) io.requests.set_window_open(views::AppRequests::Window::files, false);

  // `y` runs down the panel as the centre of the text lines, then as the top of the tiles. With
  // P.top at 0 the name is centred at 44, the path at 66, the tiles span 82 to 128, the buttons
  // 138 to 162, and the rule lies at 172.
  float y = P.top + 30 + 14;
  pw::text_clipped(p, {L, y - 9, R, y + 9}, project.name, rgb(0xff, 0xff, 0xff), 14.5f);
  y += 22;
  // An unsaved project has no folder to list, so this branch returns before the two requests
  // below.
  if (!project.path) {
    pw::paint_text(p, pw::k_left_center, "This project has not been saved yet.", theme::k_text_dim,
                   {L, y + 6}, 12);
    pw::paint_text(p, pw::k_left_center, "Save it to give it a folder for its audio and backups.",
                   theme::k_text_faint, {L, y + 24}, 11.5f);
    const float by = y + 44;
    if (rect_button({L, by, L + 118, by + 28}, "files_save", "Save Project\u2026", k_primary, true).clicked)
      io.requests.run_menu_item("save");
    return;
  }
  pw::text_clipped(p, {L, y - 7, R, y + 7}, tilde_path(*project.path, io.shared.library_shown_as),
                   theme::k_text_faint, 10.5f);
  y += 16;
  request_files(io, st);
  poll_status(io, st);
  // An older answer stays on screen while a newer one is fetched; this text appears just when
  // there is none at all.
  if (st.answer.is_null()) {
    pw::paint_text(p, pw::k_left_center, "Reading the project folder\u2026", theme::k_text_dim, {L, y + 20},
                   12);
    return;
  }
  const FileTiles tiles = file_tiles(st.answer);
  // Three tiles with two gaps of 6: an inner width of 300 gives tiles of 96, starting at 0, 102
  // and 204.
  const float tw = (R - L - 12) / 3;
  pw::stat_tile(p, {L, y, L + tw, y + 46}, "ON DISK", tiles.on_disk, theme::k_text);
  pw::stat_tile(p, {L + tw + 6, y, L + 2 * tw + 6, y + 46}, "UNUSED AUDIO", tiles.unused,
                tiles.can_clean_up ? k_files_amber : theme::k_text_dim);
  pw::stat_tile(p, {L + 2 * tw + 12, y, R, y + 46}, "EXTERNAL", tiles.external,
                tiles.can_collect ? k_files_teal : theme::k_text_dim);

  const float by = y + 56;
  float bx = L;
  if (action_button(p, bx, by, "reveal", "Show in Folder", true,
                    shortcuts::with_key("Open the project folder in the file manager", "reveal"), ""))
    io.requests.run_menu_item("reveal");
  if (action_button(p, bx, by, "collect", "Collect\u2026", tiles.can_collect,
                    "Copy audio used from outside into the project folder, so the project is portable",
                    "Everything this project uses is already inside its folder"))
    io.requests.run_menu_item("collect");
  if (action_button(p, bx, by, "cleanup", "Clean Up\u2026", tiles.can_clean_up,
                    "Move audio files nothing uses to the Trash", "Every file in the audio folder is in use"))
    io.requests.run_menu_item("cleanup");

  const float line = by + 34;
  p->AddLine(ImVec2(P.left, line), ImVec2(P.right, line), theme::packed(theme::k_line));
  const float strip = P.bottom - 26;
  FileMenuChoice choice;
  ImGui::SetCursorScreenPos(ImVec2(P.left, line + 1));
  // The list fills the space between the rule and the strip: with those at 172 and 574 it is 401
  // high. The floor of 1 matters because ImGui reads a zero or negative child size as "use the
  // remaining space".
  if (ImGui::BeginChild("files_list", ImVec2(P.width() - 1, std::max(strip - line - 1, 1.0f)), false)) {
    ImDrawList* lp = ImGui::GetWindowDrawList();
    // When the content overflows, the rows end before the scrollbar, which would otherwise cover
    // the size column.
    file_groups(lp, P.left, P.right - 1 - (ImGui::GetScrollMaxY() > 0 ? ImGui::GetStyle().ScrollbarSize : 0),
                st, choice, io.shared.library_shown_as);
  }
  // ImGui requires EndChild even when BeginChild returned false, hence its place outside the
  // condition.
  ImGui::EndChild();

  p->AddRectFilled(ImVec2(P.left, strip), ImVec2(P.right, P.bottom), theme::packed(theme::k_bar));
  p->AddLine(ImVec2(P.left, strip), ImVec2(P.right, strip), theme::packed(theme::k_line));
  const bool edited = io.requests.project_edited();
  p->AddCircleFilled(ImVec2(L + 3, strip + 13), 3, theme::packed(edited ? theme::k_accent : theme::k_ok));
  pw::text_clipped(p, {L + 3 + 12, strip, R, P.bottom}, files_status_line(edited, st.status),
                   theme::k_text_dim, 10.5f);

  // The choices are carried out here, after the walk over the groups, so no request runs in the
  // middle of drawing the list. A file added to a track is passed along with the snapshot's
  // transport position.
  if (choice.reveal) io.requests.reveal_in_folder(*choice.reveal);
  if (choice.add_to_track) io.requests.import_files({*choice.add_to_track}, io.snap.transport.position);
  if (choice.restore)
    io.requests.run_project_job("project_restore", {{"backup", *choice.restore}},
                                "Autosave restored \u2014 undo brings back what you had");
  // Placed after the list, so a drag that began this frame already shows its label.
  file_drag(io.sink, st, P);
}

}  // namespace app::projects_ui
