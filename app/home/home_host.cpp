/*
 * Draws the projects home and turns the user's choice into a command, a dialog or a changed flag.
 * Each frame projects_home_screen asks for the project list if needed, draws the header and the
 * body, and hands one choice at most to carry_out once the window has ended. carry_out stops for
 * the unsaved-changes prompt where the open project would be replaced; otherwise
 * carry_out_unchecked does the work. The list arrives by a reply into app.home_list, so drawing
 * works with whatever came last, and home_list_pending and library_refresh_wanted decide when it
 * is requested again.
 */
#include "app/home/home_host.h"

#include <imgui.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/cloud_ui/cloud.h"
#include "app/widgets/widgets.h"
#include "engine/engine/engine.h"
#include "engine/library/engine_host.h"
#include "engine/library/saved_state.h"
#include "engine/library/settings_store.h"
#include "engine/model/project.h"
#include "engine/util/unicode.h"
#include "panels/widgets.h"

namespace app::home {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using Json = nlohmann::json;

constexpr float k_header = 50;
constexpr double k_pending_repaint = 0.05;  // seconds, while replies are pending

// A function-local static exists from the first call on, whether register_body or the screen comes
// first. It is empty until a body is registered.
BodyFn& body_slot() {
  static BodyFn body;
  return body;
}

// Folders compared as the file system resolves them (a missing folder as written).
bool same_folder(const std::string& a, const std::string& b) {
  // The error_code overloads report a file system failure instead of throwing it. If either path
  // fails to resolve, neither result is used and the strings are compared as written. With no
  // links in the way, "/music/a/../song" and "/music/song" count as one folder.
  std::error_code ea, eb;
  const auto ca = std::filesystem::weakly_canonical(a, ea), cb = std::filesystem::weakly_canonical(b, eb);
  return (ea || eb) ? a == b : ca == cb;
}

// A trailing separator leaves a path without a file name, so the parent is taken first:
// "/music/Song/" becomes "/music/Song" and gives "Song".
std::string last_component(const std::string& path) {
  std::filesystem::path p(path);
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

// After locate and forget: the list is asked for again and the edited and status checks rerun.
void library_changed(app::App& app) {
  // If a request is already in flight or the home is hidden, the poll below returns at once and
  // this flag stays set, so a later poll asks again. The reply in flight may predate the change
  // and cannot stand in for a new one.
  app.library_refresh_wanted = true;
  app.edited_generation = 0;
  app.status_poll_at = -10;
  poll_project_list(app);
}

void set_dialog(app::App& app, ProjectDialog::Kind kind, const Choice& c) {
  ProjectDialog d;
  d.kind = kind;
  d.path = c.path;
  d.name = c.name;
  app.project_dialog = std::move(d);
}

// Actions that replace the open project ask first when it has unsaved changes.
bool replaces_project(Choice::Kind k) {
  return k == Choice::Kind::open || k == Choice::Kind::open_other || k == Choice::Kind::sample_session;
}

// The plain body: the listed projects, filtered by the search text; a click opens a row, its
// context menu holds the other row choices.
std::optional<Choice> plain_body(app::App& app, const views::Area& area) {
  std::optional<Choice> chosen;
  const Json* projects = nullptr;
  if (auto it = app.home_list.find("projects"); it != app.home_list.end() && it->is_array()) projects = &*it;
  if (projects == nullptr || projects->empty()) {
    pw::paint_text(
        area.painter, pw::k_left_top,
        app.home_list.is_null() ? "Looking for projects\u2026" : "No projects yet: start a new one.",
        theme::k_text_dim, {area.rect.left + 24, area.rect.top + 20}, 13);
    return chosen;
  }
  const std::string needle = util::unicode_lower(app.home_search);
  float y = area.rect.top + 12 - ImGui::GetScrollY();
  const float L = area.rect.left + 16, R = area.rect.right - 16;
  for (const Json& p : *projects) {
    const std::string path = p.value("path", std::string());
    const std::string name = p.value("name", last_component(path));
    // Both sides are lowered, and a match in the name or the path is enough: "DRUM" finds a
    // project named "Big drums".
    if (!needle.empty() && util::unicode_lower(name).find(needle) == std::string::npos &&
        util::unicode_lower(path).find(needle) == std::string::npos)
      continue;
    const bool missing = p.value("missing", false);
    const panels::Rect row{L, y, R, y + 44};
    // The rows share the ids "row" and "row_menu", so the path on the id stack tells them apart.
    // Each push needs its PopID below, which is why the filter's continue comes before it.
    ImGui::PushID(path.c_str());
    const widgets::Response r = widgets::sense("row", row);
    area.painter->AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom),
                                theme::packed(r.hovered ? theme::k_chip_hover : theme::k_panel), 4);
    pw::paint_text(area.painter, pw::k_left_center, name, missing ? theme::k_text_faint : theme::k_text,
                   {L + 12, y + 15}, 13);
    pw::text_clipped(area.painter, {L + 12, y + 24, R - 12, y + 38},
                     missing ? "Missing \u00b7 " + path : path, theme::k_text_dim, 11);
    if (r.clicked && !missing) chosen = Choice{Choice::Kind::open, path, name};
    if (r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("row_menu");
    if (ImGui::BeginPopup("row_menu")) {
      auto item = [&](const char* label, Choice::Kind kind) {
        if (ImGui::Selectable(label)) chosen = Choice{kind, path, name};
      };
      if (missing) {
        item("Locate\u2026", Choice::Kind::locate);
        item("Remove from List", Choice::Kind::forget);
      } else {
        item("Open", Choice::Kind::open);
        item("Rename\u2026", Choice::Kind::rename);
        item("Duplicate\u2026", Choice::Kind::duplicate);
        item("Move to Trash", Choice::Kind::trash);
        item("Show in Folder", Choice::Kind::reveal);
      }
      ImGui::EndPopup();
    }
    ImGui::PopID();
    y += 50;
  }
  ImGui::SetCursorScreenPos(ImVec2(L, y + ImGui::GetScrollY()));
  ImGui::Dummy(ImVec2(1, 1));
  return chosen;
}

}  // namespace

std::optional<std::string> back_label(const model::Project& project) {
  if (!project.path && project.tracks.empty()) return std::nullopt;
  std::size_t count = 0, pos = 0, cut = 0;
  const std::string& name = project.name;
  while (pos < name.size()) {
    // Remembers the byte offset where the 30th code point starts, so that the cut does not split a
    // multi-byte character. A name of 31 code points shows 29 and the ellipsis; one of 30 is kept
    // whole.
    if (count == 29) cut = pos;
    (void)util::next_code_point(name, pos);
    ++count;
  }
  if (count >= 31) return "Back to " + name.substr(0, cut) + "\u2026";
  return "Back to " + name;
}

void carry_out(app::App& app, const Choice& choice) {
  // Comes before the unsaved check: the open project is not loaded again, so its edits are not at
  // stake.
  if (choice.kind == Choice::Kind::open && app.project->path &&
      same_folder(*app.project->path, choice.path)) {
    app.show_home = false;
    return;
  }
  if (replaces_project(choice.kind)) {
    // Worked out afresh here, and app.edited is updated with it. The choice travels in `then`, so
    // that it can be finished through carry_out_unchecked without asking again.
    app.edited = library::dirty_against(*app.host, *app.project);
    if (app.edited) {
      ProjectDialog d;
      d.kind = ProjectDialog::Kind::unsaved_changes;
      d.then = choice;
      app.project_dialog = std::move(d);
      return;
    }
  }
  carry_out_unchecked(app, choice);
}

void carry_out_unchecked(app::App& app, const Choice& c) {
  using K = Choice::Kind;
  switch (c.kind) {
    case K::open: {
      // Built before sending and captured by value, since the reply may run after `c` is gone. The
      // home closes only on success; a failed load leaves it up with the error reported.
      const std::string opened = "Opened " + last_component(c.path);
      app::send_command(app, "project_load", {{"path", c.path}},
                        [opened](app::App& a, const commands::CmdResult& r) {
                          if (!r) return app::report_command_error(a, r);
                          a.show_home = false;
                          a.show_status(opened, false);
                        });
      break;
    }
    case K::new_project: {
      ProjectDialog d;
      d.kind = ProjectDialog::Kind::new_project;
      const library::Settings s = library::settings(*app.host);
      if (!s.library_folders.empty()) d.folder = s.library_folders.front();
      // The tempo is taken over from an open project: beside one at 96 the dialog starts with 96,
      // and with none open it starts with 120.
      const bool open = app.project->path || !app.project->tracks.empty();
      d.bpm = open ? app.project->bpm : 120.0;
      if (!c.name.empty()) d.template_name = c.name;
      app.project_dialog = std::move(d);
      break;
    }
    case K::open_other:
      set_dialog(app, ProjectDialog::Kind::open_folder, c);
      break;
    case K::sample_session:
      set_dialog(app, ProjectDialog::Kind::sample_session, c);
      break;
    case K::hide:
      app.show_home = false;
      break;
    case K::library_dialog:
      set_dialog(app, ProjectDialog::Kind::library, c);
      break;
    case K::rename:
      set_dialog(app, ProjectDialog::Kind::rename, c);
      break;
    case K::duplicate: {
      Choice named = c;
      named.name = c.name + " copy";
      set_dialog(app, ProjectDialog::Kind::duplicate, named);
      break;
    }
    case K::trash:
      set_dialog(app, ProjectDialog::Kind::trash, c);
      break;
    case K::reveal:
      app::send_command(app, "project_reveal", {{"path", c.path}});
      break;
    case K::locate:
      set_dialog(app, ProjectDialog::Kind::locate, c);
      break;
    case K::forget:
      (void)app.engine->command("project_forget", {{"path", c.path}});
      // Runs whether or not the command succeeded, so that the list shows what the library really
      // holds.
      library_changed(app);
      break;
    case K::cloud:
      cloud_ui::request_open_cloud();
      break;
  }
}

void locate_project(app::App& app, const std::string& missing, const std::string& folder) {
  const commands::CmdResult r =
      app.engine->command("project_locate", {{"missing", missing}, {"path", folder}});
  if (r) {
    app.show_status("Project located", false);
  } else {
    ProjectDialog d;
    d.kind = ProjectDialog::Kind::error;
    d.name = "That folder is not the project";
    d.text = r.error();
    app.project_dialog = std::move(d);
  }
  library_changed(app);
}

void register_body(BodyFn body) { body_slot() = std::move(body); }

void poll_project_list(app::App& app) {
  // The order counts: the pending test comes before the flag is cleared, so a refresh wanted
  // during a request survives until its reply is in and the next poll sends it.
  if (!app.show_home || app.home_list_pending) return;
  if (!app.library_refresh_wanted && !app.home_list.is_null()) return;
  app.home_list_pending = true;
  app.library_refresh_wanted = false;
  app::send_command_threaded(app, "projects_list", {{"thumbnails", true}},
                             [](app::App& a, const commands::CmdResult& r) {
                               // Cleared on both outcomes, or no list would be asked for again. A
                               // failure stores an object rather than null; with null the next
                               // frame would send the request again, and so would each frame after
                               // it.
                               a.home_list_pending = false;
                               if (r)
                                 a.home_list = *r;
                               else
                                 a.home_list = Json{{"error", r.error()}, {"projects", Json::array()}};
                             });
}

void projects_home_screen(app::App& app, panels::Rect screen) {
  poll_project_list(app);
  std::optional<Choice> chosen;
  // A root window of its own over the whole screen, as the main layout has.
  ImGui::SetNextWindowPos(ImVec2(screen.left, screen.top));
  ImGui::SetNextWindowSize(ImVec2(screen.width(), screen.height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("home_root", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  views::child_area("home", screen, [&](const views::Area& a) {
    ImDrawList* p = a.painter;
    const float L = screen.left, T = screen.top, R = screen.right;
    p->AddRectFilled(ImVec2(L, T), ImVec2(R, screen.bottom), theme::packed(theme::k_window));
    p->AddRectFilled(ImVec2(L, T), ImVec2(R, T + k_header), theme::packed(theme::k_bar));
    p->AddRectFilled(ImVec2(L, T + k_header - 1), ImVec2(R, T + k_header), theme::packed(theme::k_line));
    const float mid = T + k_header / 2;
    pw::caps(p, pw::k_left_center, "TEMBRIX", theme::k_text, {L + 16, mid - 6});
    pw::paint_text(p, pw::k_left_center, "Projects", theme::k_text_dim, {L + 16, mid + 8}, 11);

    float x = L + 110;
    auto button = [&](const char* id, const std::string& label, const char* tip) {
      // Each button is as wide as its text plus 22 and moves x on by that and 8 more, so the calls
      // below must stand in the order the buttons are shown.
      const float w = pw::text_width(label, 12) + 22;
      const widgets::Response r = widgets::sense(id, {x, mid - 13, x + w, mid + 13});
      widgets::paint_pill(r, false, theme::k_accent);
      pw::paint_text(p, pw::k_center, label, theme::k_text, r.rect.center(), 12);
      if (tip != nullptr) widgets::hover_text(r, tip);
      x += w + 8;
      return r.clicked;
    };
    if (auto back = back_label(*app.project))
      if (button("back", *back, nullptr)) chosen = Choice{Choice::Kind::hide, {}, {}};
    if (button("new", "New Project", "Ctrl-N")) chosen = Choice{Choice::Kind::new_project, {}, {}};
    if (button("other", "Open Other\u2026", "Open a project folder from anywhere (Ctrl-O)"))
      chosen = Choice{Choice::Kind::open_other, {}, {}};
    if (button("library", "Library\u2026", "Where projects live, autosave"))
      chosen = Choice{Choice::Kind::library_dialog, {}, {}};
    if (button("cloud", "Cloud\u2026", "Backed-up projects and shared mixes"))
      chosen = Choice{Choice::Kind::cloud, {}, {}};

    const float search_w = 240;
    // Right-aligned with a margin of 16, but pushed further right when the buttons reach that far:
    // with R at 1000 it starts at 744, or at x + 8 if that is greater.
    ImGui::SetCursorScreenPos(ImVec2(std::max(x + 8, R - 16 - search_w), mid - 11));
    ImGui::SetNextItemWidth(search_w);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", app.home_search.c_str());
    if (ImGui::InputTextWithHint("##home_search", "Search projects", buf, sizeof buf)) app.home_search = buf;

    ImGui::SetCursorScreenPos(ImVec2(L, T + k_header));
    if (ImGui::BeginChild("projects_body", ImVec2(R - L, screen.bottom - T - k_header), false)) {
      const ImVec2 o = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
      const views::Area body{
          {o.x, o.y, o.x + s.x, o.y + s.y}, {o.x, o.y, o.x + s.x, o.y + s.y}, ImGui::GetWindowDrawList()};
      std::optional<Choice> c = body_slot() ? body_slot()(app, body) : plain_body(app, body);
      // A header button wins over a body choice made in the same frame.
      if (!chosen) chosen = std::move(c);
    }
    ImGui::EndChild();
  });
  ImGui::End();
  // Acts only after End, so that no home window is being built while commands and dialogs change
  // the app.
  if (chosen) carry_out(app, *chosen);
  if (!app.reply_fns.empty()) app.ui->request_repaint_after(k_pending_repaint);
}

}  // namespace app::home
