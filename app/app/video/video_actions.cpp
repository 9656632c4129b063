/*
 * Runs the video actions: import, relink, hit points, picture cuts, export and the viewer switch.
 * An action sends a command or opens a dialog held in VideoActions, and video_actions_step draws
 * that dialog. Replies to cuts, export and relink do not touch the dialogs; they leave their
 * result in the inbox, and take_replies moves it over at the start of a later draw, so the step
 * must keep running. Opening the export or the relink dialog resets the other, so one is open at a
 * time.
 */
#include "app/app/video/video_actions.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/app/app.h"
#include "app/app/arrange/video_lane_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/video_lane.h"
#include "app/features/projects/folder_choice.h"
#include "app/kit/app/modal.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/export/request.h"
#include "engine/model/project.h"
#include "engine/platform/file_dialog.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "video/video_cmd/resolve.h"

namespace app::video_ui {

namespace {

namespace fs = std::filesystem;
namespace pw = panels::widgets;
namespace theme = panels::theme;
using Json = nlohmann::json;

constexpr float k_dialog_width = 480, k_body_width = k_dialog_width - 36;
const std::vector<std::string> k_video_extensions = {"mp4", "mov", "m4v", "qt", "mpg"};
constexpr theme::Color k_title = theme::rgb(255, 255, 255), k_secondary = theme::k_text_dim,
                       k_error_red = theme::k_error, k_amber = theme::k_accent;

// The fallback covers three cases: j is not an object, the key is absent, or its value is not a
// number. text_or follows the same rule for strings.
double number_or(const Json& j, const char* key, double fallback) {
  const auto it = j.is_object() ? j.find(key) : j.end();
  return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string text_or(const Json& j, const char* key, const std::string& fallback) {
  const auto it = j.is_object() ? j.find(key) : j.end();
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The dialog's pieces, each taking its height at the layout's cursor.
void title(std::string_view text) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  pw::paint_text(ImGui::GetWindowDrawList(), pw::k_left_center, text, k_title, {at.x, at.y + 11}, 16.5f);
  ImGui::Dummy(ImVec2(k_body_width, 24));
}

void wrapped(std::string_view text, theme::Color colour) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float h =
      pw::paint_wrapped_text(ImGui::GetWindowDrawList(), text, colour, {at.x, at.y}, k_body_width, 12);
  ImGui::Dummy(ImVec2(k_body_width, h));
}

// A one-line text field `width` wide at the cursor, then `button` beside it when given; true
// when the button was clicked.
bool field_row(const char* id, std::string& text, float width, const char* button = nullptr) {
  constexpr float h = 22;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  (void)views::text_field_body(id, {at.x, at.y, at.x + width, at.y + h}, text);
  bool clicked = false;
  // The button takes what is left of the row: with a field of 444 - 98 = 346 it starts at 354 and
  // is 90 wide. Its id is derived from the field's, so the two do not clash.
  if (button != nullptr)
    clicked =
        widgets::btn(std::string(id) + "_choose", {at.x + width + 8, at.y, at.x + k_body_width, at.y + h},
                     button, widgets::k_no_icon, widgets::ButtonStyle::secondary)
            .clicked;
  // The field moved the cursor by its own height; the row takes its place once.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(k_body_width, h));
  return clicked;
}

// The row of Cancel and the primary button at the right; which was clicked. A disabled primary
// button says why on hover.
struct ButtonRow {
  bool cancel = false, primary = false;
};
ButtonRow button_row(const char* id, const char* label, bool enabled, std::string_view why_not) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float r = at.x + k_body_width;
  ButtonRow out;
  const widgets::Response go = widgets::btn(std::string(id) + "_go", {r - 110, at.y, r, at.y + 30}, label,
                                            widgets::k_no_icon, widgets::ButtonStyle::primary, enabled);
  if (!enabled) widgets::hover_text(go, why_not);
  out.primary = go.clicked;
  out.cancel = widgets::btn(std::string(id) + "_cancel", {r - 200, at.y, r - 118, at.y + 30}, "Cancel",
                            widgets::k_no_icon, widgets::ButtonStyle::secondary)
                   .clicked;
  ImGui::Dummy(ImVec2(k_body_width, 30));
  return out;
}

// The error under the fields, or what is running.
void outcome(const std::string& error, bool running, std::string_view running_text) {
  // An error hides the running text. With neither, no height is reserved and the buttons move up.
  if (!error.empty()) {
    ImGui::Dummy(ImVec2(1, 2));
    wrapped(error, k_error_red);
  } else if (running) {
    ImGui::Dummy(ImVec2(1, 2));
    wrapped(running_text, k_amber);
  }
}

bool has_extension(const std::string& name) { return fs::path(name).has_extension(); }

// Replaces the last extension or adds one: for ".mov", both "mix.mp4" and "mix" become "mix.mov".
std::string with_extension(std::string name, const char* extension) {
  fs::path p(name);
  p.replace_extension(extension);
  return p.string();
}

}  // namespace

std::string import_summary(const Json& answer) {
  return fmt::format("{}: {}\u00d7{}, {} fps, {:.1f} s", text_or(answer, "name", "video"),
                     std::llround(number_or(answer, "width", 0)),
                     std::llround(number_or(answer, "height", 0)), fps_text(number_or(answer, "fps", 0)),
                     number_or(answer, "duration", 0));
}

std::string cuts_summary(const Json& answer) {
  const auto cuts = answer.is_object() ? answer.find("cuts") : answer.end();
  // The cuts are counted from the array, but the new hit points come from a number of their own:
  // 12 cuts with added at 9 reads "12 picture cuts found, 9 new hit points".
  const std::size_t count = cuts != answer.end() && cuts->is_array() ? cuts->size() : 0;
  return fmt::format("{} picture cuts found, {} new hit points", count,
                     std::llround(number_or(answer, "added", 0)));
}

std::string wrote_text(const Json& answer) {
  return "Wrote " + fs::path(text_or(answer, "path", "")).filename().string();
}

std::string export_path(const std::string& folder, const std::string& name) {
  // "Song" becomes "Song.mp4", while "Song.mov" keeps its ending, which is how the QuickTime
  // choice reaches the command.
  const std::string file = has_extension(name) ? name : name + ".mp4";
  return (fs::path(folder) / file).string();
}

std::string suggested_export_name(const model::Project& project) {
  return export_::sanitize(project.name) + " - with video.mp4";
}

void VideoActions::open_export(const model::Project& project) {
  ExportDialog d;
  d.name = suggested_export_name(project);
  d.folder = export_::exports_dir(project).string();
  export_dialog = std::move(d);
  relink_dialog.reset();
}

void VideoActions::open_relink(const model::Project& project) {
  RelinkDialog d;
  // Without a video both paths stay empty; relink_body then shows its other text, and Relink waits
  // for a path.
  if (project.video) {
    d.was = d.path = project.video->path;
    // Looked up once, at opening, so the dialog's wording holds while it is open. A project
    // without a path of its own passes an empty one.
    d.missing = !::video::resolve(project.video->path, project.path.value_or(""));
  }
  relink_dialog = std::move(d);
  export_dialog.reset();
}

void VideoActions::find_cuts(const model::Project& project, views::CommandSink& sink) {
  // One search at a time: the flag goes up before the command is sent and comes down in
  // take_replies.
  if (finding_cuts) return;
  finding_cuts = true;
  cuts_video_ = project.video ? project.video->path : std::string();
  sink.show_status("Finding picture cuts\u2026", false);
  // The reply captures the inbox instead of this, and uses the sink passed to it, because the sink
  // given here can be a local of the caller, as it is in video_action.
  sink.send_threaded_reporting("video_cuts", {{"apply", true}},
                               [inbox = inbox_](views::CommandSink& s, const commands::CmdResult& r) {
                                 inbox->cuts_done = true;
                                 if (r)
                                   s.show_status(cuts_summary(*r), false);
                                 else
                                   s.show_status(r.error(), true);
                               });
}

bool VideoActions::take_replies(const model::Project& project) {
  Inbox& in = *inbox_;
  // A search for another video, or for none, no longer holds the menu's item.
  const std::string key = project.video ? project.video->path : std::string();
  // If the search was for a.mp4 and the project now has b.mp4, the keys differ, so the flag drops
  // without a reply and a new search can start.
  if (in.cuts_done || (finding_cuts && key != cuts_video_)) finding_cuts = false;
  in.cuts_done = false;
  if (!finding_cuts) cuts_video_ = key;
  // The exchange empties the slot before the dialog is tested, so a reply that finds no dialog
  // open is dropped here and does not linger. r says that a reply came, *r that it succeeded.
  if (auto r = std::exchange(in.exported, std::nullopt); r && export_dialog) {
    if (*r)
      export_dialog.reset();
    else
      export_dialog->error = r->error();
    // After a failure the dialog stays with its fields intact, and clearing running makes Export
    // available for another try.
    if (export_dialog) export_dialog->running = false;
  }
  bool relinked = false;
  if (auto r = std::exchange(in.relinked, std::nullopt)) {
    // Set even if the dialog is gone, since video_actions_step must forget the remembered paths
    // after a successful relink either way.
    relinked = static_cast<bool>(*r);
    if (relink_dialog && *r) {
      relink_dialog.reset();
    } else if (relink_dialog) {
      relink_dialog->error = r->error();
      relink_dialog->running = false;
    }
  }
  return relinked;
}

void VideoActions::export_body(const views::Snapshot& snap, views::CommandSink& sink, bool& close) {
  // d refers into the optional, so this body must not reset export_dialog. Cancel only sets close,
  // and draw does the reset afterwards.
  ExportDialog& d = *export_dialog;
  title("Export with video");
  wrapped("A copy of " + (snap.project.video ? snap.project.video->name : std::string("the video")) +
              " with your mix as its sound, ready to hand in or upload. The picture is not re-encoded.",
          k_secondary);
  ImGui::Dummy(ImVec2(1, 6));
  pw::caps_label("FILE NAME");
  (void)field_row("vx_name", d.name, k_body_width);
  ImGui::Dummy(ImVec2(1, 4));
  // The two kinds of file: the name's extension says which.
  const std::string ext = fs::path(d.name).extension().string();
  // Worked out after the field is drawn, so a typed extension moves the highlight on the same
  // frame. A name without an extension shows as MPEG-4. A chip's click rewrites the name and shows
  // from the next frame.
  const bool mov = ext == ".mov" || ext == ".MOV";
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (widgets::chip("vx_mp4", {at.x, at.y, at.x + 120, at.y + 24}, "MPEG-4 video", !mov, k_amber).clicked)
    d.name = with_extension(d.name, ".mp4");
  if (widgets::chip("vx_mov", {at.x + 126, at.y, at.x + 256, at.y + 24}, "QuickTime movie", mov, k_amber)
          .clicked)
    d.name = with_extension(d.name, ".mov");
  ImGui::Dummy(ImVec2(k_body_width, 24));
  ImGui::Dummy(ImVec2(1, 6));
  pw::caps_label("FOLDER");
  if (field_row("vx_folder", d.folder, k_body_width - 98, "Choose\u2026")) {
    // Three outcomes: an error goes to the dialog, a chosen folder replaces the field, and a
    // result without a folder leaves it unchanged.
    const auto chosen = projects_ui::choose_folder("Export with video", d.folder);
    if (!chosen)
      d.error = chosen.error();
    else if (*chosen)
      d.folder = **chosen;
  }
  outcome(d.error, d.running, "Exporting with video\u2026");
  ImGui::Dummy(ImVec2(1, 10));
  const bool named = !d.name.empty() && !d.folder.empty();
  const ButtonRow b = button_row("vx", "Export", named && !d.running,
                                 d.running ? "The export is running; it goes on if you close this."
                                           : "Give the copy a file name and a folder first.");
  if (b.cancel) close = true;
  if (b.primary) {
    // Set before sending, so the button is disabled from the next frame until take_replies has the
    // answer.
    d.running = true;
    d.error.clear();
    sink.show_status("Exporting with video\u2026", false);
    // The path is joined at the click, so edits to the fields during the export do not affect it.
    // The reply writes the status line itself, even if the dialog has been closed by then.
    sink.send_threaded_reporting("video_export", {{"path", export_path(d.folder, d.name)}},
                                 [inbox = inbox_](views::CommandSink& s, const commands::CmdResult& r) {
                                   inbox->exported = r;
                                   if (r)
                                     s.show_status(wrote_text(*r), false);
                                   else
                                     s.show_status(r.error(), true);
                                 });
  }
}

void VideoActions::relink_body(views::CommandSink& sink, bool& close) {
  RelinkDialog& d = *relink_dialog;
  title("Where is the video now?");
  if (d.was.empty())
    wrapped("The project has no video file yet.", k_secondary);
  else
    wrapped("The project looks for its video at " + d.was + (d.missing ? ", and it is not there." : ".") +
                " Give the file where it is now.",
            k_secondary);
  ImGui::Dummy(ImVec2(1, 6));
  pw::caps_label("VIDEO FILE");
  if (field_row("vr_path", d.path, k_body_width - 98, "Choose\u2026")) {
    // An empty list leaves the path alone, and of several files the first is taken.
    const auto chosen = platform::choose_files("Where is the video now?", "Video", k_video_extensions);
    if (!chosen)
      d.error = chosen.error();
    else if (!chosen->empty())
      d.path = chosen->front();
  }
  outcome(d.error, d.running, "Looking at the file\u2026");
  ImGui::Dummy(ImVec2(1, 10));
  const ButtonRow b = button_row("vr", "Relink", !d.path.empty() && !d.running,
                                 d.running ? "The file is being read." : "Give the video file first.");
  if (b.cancel) close = true;
  if (b.primary) {
    d.running = true;
    d.error.clear();
    sink.send_threaded_reporting("video_relink", {{"path", d.path}},
                                 [inbox = inbox_](views::CommandSink& s, const commands::CmdResult& r) {
                                   inbox->relinked = r;
                                   if (r)
                                     s.show_status("Video found", false);
                                   else
                                     s.show_status(r.error(), true);
                                 });
  }
}

bool VideoActions::draw(const views::Snapshot& snap, views::CommandSink& sink) {
  // Comes before the dialog test, so replies are collected with no dialog open, and a dialog whose
  // command succeeded is not drawn again.
  const bool relinked = take_replies(snap.project);
  if (!export_dialog && !relink_dialog) return relinked;
  bool close = false;
  app::begin_modal(export_dialog ? "video_export_dialog" : "video_relink_dialog", k_dialog_width, &close);
  if (export_dialog)
    export_body(snap, sink, close);
  else
    relink_body(sink, close);
  app::end_modal();
  // Waits until the bodies have returned and no longer hold references into the dialogs. Closing
  // does not stop a running command.
  if (close) {
    export_dialog.reset();
    relink_dialog.reset();
  }
  return relinked;
}

VideoActions& video_actions(app::App& app) { return app.view_states.of<VideoActions>(); }

void import_video(app::App& app, const std::string& path, double start) {
  app.show_status("Importing video\u2026", false);
  // Done before the command is sent, so a hidden viewer comes back whatever the import's outcome.
  state(app).viewer_hidden = false;
  // JSON has no NaN or infinity, so a start that is not finite is sent as null. A negative one is
  // raised: -2.5 becomes 0.
  app::send_command_threaded(
      app, "video_import",
      {{"path", path}, {"start", std::isfinite(start) ? Json(std::max(start, 0.0)) : Json(nullptr)}},
      [](app::App& a, const commands::CmdResult& r) {
        if (!r) {
          a.show_status(r.error(), true);
        } else if (const std::string note = text_or(*r, "note", ""); !note.empty()) {
          // A note takes the place of the summary, although the import itself succeeded.
          a.show_status(note, true);
        } else {
          a.show_status(import_summary(*r), false);
        }
      });
}

void relink_video(app::App& app) { video_actions(app).open_relink(*app.project); }

// The result says whether id was recognised, not whether the action worked: a known id returns
// true even if it only put up a message or no file was chosen. app.project must be set, as it is
// dereferenced at once.
bool video_action(app::App& app, std::string_view id) {
  const model::Project& p = *app.project;
  if (id == "video_hit") {
    if (!p.video)
      app.show_status("Hit points need a video: File \u25b8 Import Video\u2026", false);
    else
      app::send_command(
          app, "video_hit_add",
          {{"time", std::isfinite(app.transport.position) ? Json(app.transport.position) : Json(nullptr)}});
  } else if (id == "video_cuts") {
    // Without a video the engine's refusal comes back as the reply's error.
    app::AppSink sink(app);
    video_actions(app).find_cuts(p, sink);
  } else if (id == "video_import") {
    const auto chosen = platform::choose_files("Import a video to score", "Video", k_video_extensions);
    if (!chosen)
      app.show_status(chosen.error(), true);
    else if (!chosen->empty())
      import_video(app, chosen->front(), 0);
  } else if (id == "video_export") {
    if (!p.video)
      app.show_status("Export with video needs a video: File \u25b8 Import Video\u2026", true);
    else
      video_actions(app).open_export(p);
  } else if (id == "video_viewer") {
    if (!p.video)
      app.show_status("No video in this project yet: File \u25b8 Import Video\u2026", false);
    else
      state(app).viewer_hidden = !state(app).viewer_hidden;
  } else {
    return false;
  }
  return true;
}

void video_actions_step(app::App& app) {
  app::AppSink sink(app);
  // After a relink the file is looked up again rather than taken from the lane's memory.
  if (video_actions(app).draw(app::snapshot_of(app), sink)) state(app).path_memory.reset();
}

}  // namespace app::video_ui
