/*
 * Draws the full-window projects screen and carries out the actions it offers. A frame yields at
 * most one action, from the header buttons or the body, and it is handed to `io.requests` only
 * after the window has ended. Carrying out an action changes the home state, runs an engine
 * command, or, for opening another project or the sample session, leaves a pending step with
 * `pass_gate`. A registered body takes the place of the built-in project list.
 */
#include "app/projects/home_host.h"

#include <imgui.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/cloud/cloud.h"
#include "app/projects/folder_choice.h"
#include "app/projects/project_actions.h"
#include "app/projects/projects_home.h"
#include "app/projects/welcome.h"
#include "app/views/view_io.h"
#include "app/widgets/widgets.h"
#include "engine/engine/engine.h"
#include "engine/library_engine/engine_host.h"
#include "engine/model/project.h"
#include "engine/util/unicode.h"
#include "panels/widgets.h"

namespace app::projects {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using Json = nlohmann::json;

constexpr float k_header = 50;
constexpr double k_pending_repaint = 0.05;  // seconds, while replies are pending

// The one slot that `register_body` fills and the screen reads. Being a local static, it exists
// from the first call on, whatever the order in which other files' statics are set up. Empty means
// the built-in body.
BodyFn& body_slot() {
  static BodyFn body;
  return body;
}

// Folders compared as the file system resolves them (a missing folder as written).
bool same_folder(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  // The error_code overloads report a failure instead of throwing; if either path fails, the two
  // strings must be equal as written. Otherwise "/songs/x/../demo" and "/songs/demo" count as the
  // same folder.
  const auto ca = std::filesystem::weakly_canonical(a, ea), cb = std::filesystem::weakly_canonical(b, eb);
  return (ea || eb) ? a == b : ca == cb;
}

// The library's name for exactly this path string, or the folder's own name when the list is not
// there or has no such entry.
std::string entry_name(app::App& app, const std::string& path) {
  if (const auto& lib = projects::home_state(app).library)
    for (const projects::LibraryEntry& e : *lib)
      if (e.path == path) return e.name;
  std::filesystem::path p(path);
  // A trailing slash leaves no file name: "/songs/demo/" becomes "/songs/demo" here and gives
  // "demo".
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

}  // namespace

// No label for a project with neither a path nor a track, as there is nothing to go back to. One
// never saved but holding a track still gets its label.
std::optional<std::string> back_label(const model::Project& project) {
  if (!project.path && project.tracks.empty()) return std::nullopt;
  std::size_t count = 0, pos = 0, cut = 0;
  const std::string& name = project.name;
  while (pos < name.size()) {
    // `cut` is the byte offset just after the first 29 code points, so the cut never splits a
    // UTF-8 sequence.
    if (count == 29) cut = pos;
    (void)util::next_code_point(name, pos);
    ++count;
  }
  // The limit is 30 characters: a name of 30 stays whole, one of 31 becomes its first 29 and the
  // ellipsis.
  if (count >= 31) return "Back to " + name.substr(0, cut) + "\u2026";
  return "Back to " + name;
}

void carry_out(app::App& app, const projects::HomeAction& action) {
  using K = projects::HomeAction::Kind;
  using projects::PendingStep;
  switch (action.kind) {
    case K::open: {
      // Choosing the project that is already open only hides the home screen; loading it again
      // would go through the gate for nothing.
      if (app.project->path && same_folder(*app.project->path, action.path)) {
        projects::home_state(app).show_home = false;
        return;
      }
      // The load is described here, not run: the command, its arguments and the status text travel
      // in the step, so the text is made while the library entry can still be looked up.
      PendingStep step;
      step.kind = PendingStep::Kind::run_command;
      step.command = "project_load";
      step.args = {{"path", action.path}};
      step.done_text = "Opened " + entry_name(app, action.path);
      projects::pass_gate(app, std::move(step));
      return;
    }
    case K::new_project:
      projects::open_new_project_dialog(app, action.template_index);
      return;
    case K::open_other:
      projects::pass_gate(app, PendingStep{PendingStep::Kind::open, {}, {}, Json::object(), {}, {}});
      return;
    case K::sample:
      projects::pass_gate(app,
                          PendingStep{PendingStep::Kind::sample_session, {}, {}, Json::object(), {}, {}});
      return;
    case K::rename:
      projects::home_state(app).project_dialog = projects::rename_dialog(action.entry);
      return;
    case K::duplicate:
      projects::home_state(app).project_dialog = projects::duplicate_dialog(action.entry);
      return;
    case K::trash:
      projects::home_state(app).project_dialog = projects::trash_dialog(action.entry);
      return;
    case K::reveal:
      projects::reveal_project(app, action.path);
      return;
    case K::locate: {
      const auto folder = projects::choose_folder("Where is this project now?", {});
      // Two levels of result: an error goes to the status line, a success holding no folder
      // changes nothing, and only a real folder goes on.
      if (!folder) {
        app.show_status(folder.error(), true);
      } else if (*folder) {
        locate_project(app, action.path, **folder);
      }
      return;
    }
    case K::forget:
      (void)app.engine->command("project_forget", {{"path", action.path}});
      projects::library_changed(app);
      return;
    case K::hide:
      projects::home_state(app).show_home = false;
      return;
    case K::library: {
      ProjectDialog d;
      d.kind = ProjectDialog::Kind::library;
      d.focus = false;
      projects::home_state(app).project_dialog = std::move(d);
      return;
    }
    case K::cloud:
      cloud::request_open_cloud();
      return;
  }
}

// Runs the command at once and needs its result: a refusal opens a notice dialog with the engine's
// error, in place of whatever the dialog slot held.
void locate_project(app::App& app, const std::string& missing, const std::string& folder) {
  const commands::CmdResult r =
      app.engine->command("project_locate", {{"missing", missing}, {"path", folder}});
  if (r)
    app.show_status("Project located", false);
  else
    projects::home_state(app).project_dialog =
        projects::notice_dialog("That folder is not the project", r.error());
  // Done after a failure as well as a success.
  projects::library_changed(app);
  projects::request_projects_list(app);
}

// Replaces any body registered earlier; an empty function brings the built-in one back.
void register_body(BodyFn body) { body_slot() = std::move(body); }

void projects_home_screen(const views::ViewIo& io, HomeState& state, panels::Rect screen) {
  projects::beat_wait_step(io);
  std::optional<projects::HomeAction> chosen;
  // A root window of its own over the whole screen, as the main layout has.
  ImGui::SetNextWindowPos(ImVec2(screen.left, screen.top));
  ImGui::SetNextWindowSize(ImVec2(screen.width(), screen.height()));
  // The padding is read by `Begin`, so it is pushed just around that call and popped before the
  // contents are drawn.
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
    // Draws one header button and moves `x` past it, so the order of the calls is the order on
    // screen. A label 60 wide gives a button of 82 and puts the next one 90 further right.
    auto button = [&](const char* id, const std::string& label, const char* tip) {
      const float w = pw::text_width(label, 12) + 22;
      const widgets::Response r = widgets::sense(id, {x, mid - 13, x + w, mid + 13});
      widgets::paint_pill(r, false, theme::k_accent);
      pw::paint_text(p, pw::k_center, label, theme::k_text, r.rect.center(), 12);
      if (tip != nullptr) widgets::hover_text(r, tip);
      x += w + 8;
      return r.clicked;
    };
    if (auto back = back_label(io.snap.project))
      if (button("back", *back, nullptr))
        chosen = projects::HomeAction{projects::HomeAction::Kind::hide, {}, {}, {}};
    if (button("new", "New Project", "Ctrl-N"))
      chosen = projects::HomeAction{projects::HomeAction::Kind::new_project, {}, {}, {}};
    if (button("other", "Open Other\u2026", "Open a project folder from anywhere (Ctrl-O)"))
      chosen = projects::HomeAction{projects::HomeAction::Kind::open_other, {}, {}, {}};
    if (button("library", "Library\u2026", "Where projects live, autosave"))
      chosen = projects::HomeAction{projects::HomeAction::Kind::library, {}, {}, {}};
    if (button("cloud", "Cloud\u2026", "Backed-up projects and shared mixes"))
      chosen = projects::HomeAction{projects::HomeAction::Kind::cloud, {}, {}, {}};

    const float search_w = 240;
    // Right-aligned 16 from the edge, but never over the buttons: with `R` at 1280 the field
    // starts at 1024, unless the last button ends beyond that.
    ImGui::SetCursorScreenPos(ImVec2(std::max(x + 8, R - 16 - search_w), mid - 11));
    ImGui::SetNextItemWidth(search_w);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", state.search.c_str());
    // The buffer holds 255 bytes and is copied back only on an edit, so drawing alone never
    // changes the stored search.
    if (ImGui::InputTextWithHint("##home_search", "Search projects", buf, sizeof buf)) state.search = buf;

    ImGui::SetCursorScreenPos(ImVec2(L, T + k_header));
    if (ImGui::BeginChild("projects_body", ImVec2(R - L, screen.bottom - T - k_header), false)) {
      const ImVec2 o = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
      const views::Area body{
          {o.x, o.y, o.x + s.x, o.y + s.y}, {o.x, o.y, o.x + s.x, o.y + s.y}, ImGui::GetWindowDrawList()};
      std::optional<projects::HomeAction> c =
          body_slot() ? body_slot()(io, state, body) : projects::projects_home(io, state, body);
      // A header button clicked in this frame wins over the body's answer.
      if (!chosen) chosen = std::move(c);
    }
    // Dear ImGui wants `EndChild` even when `BeginChild` returned false, so it stands outside the
    // block.
    ImGui::EndChild();
  });
  ImGui::End();
  // After `End`, so that what the action changes cannot disturb a window still being drawn.
  if (chosen) io.requests.carry_out_home_action(*chosen);
  // Without this an idle frame loop might not draw when a reply arrives; 0.05 s gives about 20
  // looks a second while any is pending.
  if (io.requests.replies_pending()) io.sink.request_repaint_after(k_pending_repaint);
}

}  // namespace app::projects
