/*
 * Carries out what the projects home, the menus and the project dialogs ask for. Work that would
 * replace the open project usually travels as a PendingStep: pass_gate holds it behind the
 * unsaved-changes dialog when there are edits, and open_or_create_project runs it. Longer jobs run
 * off the main thread, and their reply functions update the shared home state, selection and
 * status line. resolve_dialog turns a dialog's input into commands, and library_changed refreshes
 * the settings and marks the lists stale after a job. A step can also ride along with a save, and
 * goes on once that has succeeded.
 */
#include "app/app/projects/project_actions.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app/app.h"
#include "app/app/arrange/starter_app.h"
#include "app/app/audio_window.h"
#include "app/app/clipboard.h"
#include "app/app/cloud/cloud.h"
#include "app/app/commands.h"
#include "app/app/export_window.h"
#include "app/app/keys.h"
#include "app/app/menu/menu_bar.h"
#include "app/app/menu_items.h"
#include "app/app/projects/files_panel.h"
#include "app/app/projects/home_host.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/projects/welcome.h"
#include "app/app/replies.h"
#include "app/app/shortcuts/overlay_window.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/starter.h"
#include "app/features/projects/folder_choice.h"
#include "app/kit/app/consent.h"
#include "app/kit/app/usage.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/library/saved_state.h"
#include "engine/library/session.h"
#include "engine/library/settings.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/model/project.h"
#include "engine/platform/launch.h"
#include "engine/util/ascii.h"
#include "engine/util/utf8.h"
#include "headless/demo/demo_song.h"
#include "headless/demo/first_beat.h"
#include "ui/actions/actions.h"
#include "ui/projects_model/project_texts.h"

namespace app::projects_ui {
namespace {

// A project opened or created starts with quiet meters: levels, peak holds and clip lights of
// the last one are forgotten.
void reset_meters(app::App& app) {
  app.meters.clear();
  app.shared_views.mixer.peak_hold.clear();
  app.shared_views.mixer.clip_marks.clear();
}

using Json = nlohmann::json;
using Kind = ProjectDialog::Kind;

// The library setting "new_projects_go_to" of the last library_get answer.
std::string new_projects_folder(App& app) {
  // Null means that no answer is stored yet or that the last library_get failed, so it is asked
  // again here. If that fails too, the result is an empty string, and callers have to cope with an
  // empty folder.
  if (projects_ui::home_state(app).library_reply.is_null()) refresh_library(app);
  const Json& s = projects_ui::home_state(app).library_reply;
  if (s.is_object() && s.contains("new_projects_go_to") && s["new_projects_go_to"].is_string())
    return s["new_projects_go_to"].get<std::string>();
  return {};
}

// The open project has been saved or holds a track: there is something behind the home.
bool has_project(const App& app) { return app.project->path.has_value() || !app.project->tracks.empty(); }

// The folder's own name: its last component, trailing separators and "." steps aside; empty
// when that is no plain name ("/", "..").
std::string folder_name(const std::string& path) {
  std::filesystem::path last;
  // "/Music/Song/" yields "/", "Music", "Song" and an empty part, so last ends as "Song". For "/"
  // last is the root itself, which the test below turns into an empty name.
  for (const std::filesystem::path& part : std::filesystem::path(path))
    if (!part.empty() && part != ".") last = part;
  if (last.empty() || last == ".." || last.has_root_directory()) return {};
  return last.string();
}

// Runs `body` on a thread of its own (it may only call the engine) and hands its result to
// `on_reply` on the main thread in a later frame, as a one-shot command's reply comes.
void run_job_thread(App& app, std::function<commands::CmdResult(engine::Engine&)> body,
                    app::ReplyFn on_reply) {
  // The reply function is registered before the thread starts, so a fast job cannot answer before
  // there is something to receive it. next_request and reply_fns are touched without a lock, so
  // this has to be called on the main thread.
  const std::uint64_t id = app.next_request++;
  app.reply_fns.emplace(id, std::move(on_reply));
  // The thread is detached and captures its own handles to the channel, the engine and the ui, not
  // app, whose state belongs to the main thread. A body has to keep to the same rule and capture
  // what else it needs, as the sample session captures its host.
  std::thread([body = std::move(body), id, tx = app.reply_tx, engine = app.engine, ui = app.ui]() mutable {
    commands::CmdResult result = body(*engine);
    (void)tx.send(app::CommandReply{std::move(result), id});
    // Asks for a frame, so that the reply is picked up without waiting for the user to do
    // something.
    ui->request_repaint();
  }).detach();
}

}  // namespace

commands::CmdResult sample_session_job(engine::Engine& engine, library::Host& host) {
  // This copy is what tells a build that failed midway from one that failed before touching
  // anything: both return an error, but only the first leaves a project that differs from it.
  const model::Project before = engine.project();
  auto built = demo::build_demo_song(engine);
  // A build that stopped part way still leaves its song open: it gets the same master level
  // and counts as saved. One that never began leaves the open project as it was.
  if (built || engine.project() != before) {
    (void)engine.command("master_set", {{"volume_db", -6.0}});
    // Comes after master_set so that the volume change counts as saved too. In the other order a
    // fresh demo would already hold an edit and the next step would ask about saving it.
    library::assume_saved(host);
  }
  if (!built) return util::fail(built.error());
  // An id is added only if the build made that object, so a reader has to test for each key before
  // using it.
  Json ids = Json::object();
  if (built->vox_track) ids["track"] = *built->vox_track;
  if (built->vox_clip) ids["clip"] = *built->vox_clip;
  if (built->vox_eq) ids["device"] = *built->vox_eq;
  return ids;
}

namespace {

// The sample session: the demo song built as the open project at -6 dB on the master, counted
// as saved. The reply names the first selection.
void start_sample_session(App& app) {
  projects_ui::home_state(app).busy = "Building the sample session\u2026";
  auto host = app.host;
  run_job_thread(
      app,
      [host](engine::Engine& engine) -> commands::CmdResult { return sample_session_job(engine, *host); },
      [](App& a, const commands::CmdResult& r) {
        projects_ui::home_state(a).busy.reset();
        if (!r) {
          projects_ui::home_state(a).project_dialog =
              notice_dialog("The sample session could not be built", r.error());
        } else {
          projects_ui::home_state(a).show_home = false;
          a.shared_views.arrange.fit_pending = true;
          a.shared_views.arrange.peaks.clear();
          // The old selection names objects of the project just replaced, so it is cleared before
          // the new ids go in. A device is selected only when the reply also names its track,
          // because a DeviceRef takes both.
          a.selection = {};
          reset_meters(a);
          if (r->contains("track")) a.selection.selected_track = (*r)["track"].get<std::string>();
          if (r->contains("clip")) a.selection.selected_clip = (*r)["clip"].get<std::string>();
          if (r->contains("track") && r->contains("device"))
            a.selection.selected_device =
                app::DeviceRef{(*r)["track"].get<std::string>(), (*r)["device"].get<std::string>()};
          a.show_status("Sample session ready \u2014 press Space to play", false);
        }
        // Runs after a failure as well, because a build that stopped part way has still changed
        // the open project.
        library_changed(a);
      });
}

// The starter beat: a saved "First beat" project with a drum track playing `kit` (the
// built-in kit when none is given or it cannot be loaded).
void start_beat_job(App& app, std::optional<std::string> kit) {
  projects_ui::home_state(app).busy = "Making your beat\u2026";
  run_job_thread(
      app, [kit](engine::Engine& engine) -> commands::CmdResult { return beat_job(engine, kit); },
      [](App& a, const commands::CmdResult& r) {
        projects_ui::home_state(a).busy.reset();
        arrange::BeatMade made;
        if (!r) {
          made.error = r.error();
        } else {
          reset_meters(a);
          made.track = r->value("track", std::string());
          made.name = "Drums";
          if (r->contains("clip")) made.clip = (*r)["clip"].get<std::string>();
          if (const auto kit = r->find("kit"); kit != r->end() && kit->is_string())
            made.kit = kit->get<std::string>();
        }
        // Success and failure both end here. made.error is what tells them apart, so this path
        // opens no notice dialog of its own.
        arrange::on_beat_made(a, made);
        library_changed(a);
      });
}

}  // namespace

commands::CmdResult beat_job(engine::Engine& engine, const std::optional<std::string>& kit) {
  std::optional<demo::KitChoice> choice;
  // Read once, before the build, and used again after it: the check below then asks about the same
  // list of kits that the choice was made from.
  const std::vector<demo::InstalledKit> installed = demo::installed_kits();
  // The home names the kit by its id; a user kit's reply says "user" instead of its id.
  if (kit) choice = demo::kit_choice_of(installed, *kit);
  auto made = demo::first_beat_project(engine, choice, std::nullopt);
  if (!made) return util::fail(made.error());
  Json out{{"track", made->track}, {"kit", made->kit}};
  // A kit not installed yet is still downloading: the beat waits for it on the built-in kit.
  const auto is_kit = [&kit](const demo::InstalledKit& k) { return k.id == *kit; };
  // kit is tested first because is_kit dereferences it. If "abc" is asked for, is not in the list
  // and the build used "synth", the reply says "abc". An installed kit for which the build still
  // used "synth" is reported as "synth", since the list contains it.
  if (kit && made->kit == "synth" && std::none_of(installed.begin(), installed.end(), is_kit))
    out["kit"] = *kit;
  if (made->clip) out["clip"] = *made->clip;
  return out;
}

void start_beat_project(App& app, std::optional<std::string> kit_name, std::optional<std::string> kit_pack) {
  projects_ui::finish_beat_wait(home_state(app), app.shared_views.first_run);
  PendingStep step;
  step.kind = PendingStep::Kind::MakeBeat;
  step.kit_name = std::move(kit_name);
  step.kit_pack = std::move(kit_pack);
  // Making a beat replaces the open project, so it takes the same gate as opening one.
  pass_gate(app, std::move(step));
}

void library_changed(App& app) {
  projects_ui::HomeState& s = projects_ui::home_state(app);
  // Only marks the projects list as out of date. request_projects_list sends the next request, and
  // this flag is what gets it past its early return. The settings, the templates and the recent
  // menu are read again at once by refresh_library below.
  s.stale = true;
  project_files_stale(app);
  app.edited_generation = 0;
  projects_ui::home_state(app).status_poll_at = -10;
  refresh_library(app);
}

std::optional<std::pair<std::filesystem::path, std::string>> project_location(const App& app) {
  if (!app.project || !app.project->path) return std::nullopt;
  return std::pair{std::filesystem::path(*app.project->path), app.project->name};
}

// Does not look for unsaved edits. A command that replaces the project belongs behind pass_gate,
// as the RunCommand steps are.
void run_project_command(App& app, std::string_view name, Json args, std::string done_text) {
  // Requests of the project on screen are forgotten: the job may replace it.
  app.shared_views.arrange.peaks.forget_requests();
  // done_text is used twice, as the busy text while the job runs and for the status line once it
  // has succeeded. It is therefore copied into the reply function below and not moved away here.
  projects_ui::home_state(app).busy = done_text;
  // Copied because the reply runs in a later frame, when the characters behind the caller's
  // string_view may be gone.
  std::string command(name);
  app::send_command_threaded(app, name, std::move(args),
                             [command, done_text](App& a, const commands::CmdResult& r) {
                               on_project_job_done(a, command, done_text, r);
                             });
}

void on_project_job_done(App& app, const std::string& name, const std::string& done_text,
                         const commands::CmdResult& reply) {
  projects_ui::home_state(app).busy.reset();
  if (!reply) {
    app.show_status(reply.error(), true);
    projects_ui::home_state(app).project_dialog = notice_dialog("That didn't work", reply.error());
  } else {
    // The command's own record says what it does to the open project, so this function needs no
    // list of names. A command marked keeps, or one that is not in the table, leaves the home, the
    // selection and the meters as they were.
    const commands::Command* record = app.engine->services().commands->find(name);
    const commands::OnProject change = record != nullptr ? record->on_project : commands::OnProject::keeps;
    if (change != commands::OnProject::keeps) {
      const std::uint64_t tracks = app.engine->project().tracks.size();
      if (change == commands::OnProject::starts_new)
        app::track_project_created(tracks);
      else
        app::track_project_opened(tracks);
      projects_ui::home_state(app).show_home = false;
      app.selection = {};
      app.shared_views.arrange.fit_pending = true;
      reset_meters(app);
    }
    const JobStatus st = job_status(done_text, *reply);
    app.show_status(st.text, st.error);
  }
  // Runs after a failure too, so the lists are read again even if the job got part of the way.
  library_changed(app);
}

void start_screen(App& app, std::optional<nlohmann::json> recovery, bool folder_named) {
  // Recovery comes first and ends the function, so reopening the last project cannot start while
  // the autosave is being offered. If a folder was named, the home is not brought up behind the
  // dialog.
  if (recovery) {
    projects_ui::home_state(app).project_dialog = restore_autosave_dialog(std::move(*recovery));
    if (!folder_named) projects_ui::home_state(app).show_home = true;
    return;
  }
  if (folder_named) return;
  const library::Settings settings = library::settings(*app.host);
  if (settings.reopen_last && !settings.recent.empty()) {
    const library::Recent& last = settings.recent.front();
    std::error_code ec;
    // With an error_code the test answers false for a missing or unreadable path and does not
    // throw, so a project that was moved away falls through to the home. Looking for project.json
    // also turns down a folder that exists but holds no project.
    if (std::filesystem::is_regular_file(std::filesystem::path(last.path) / "project.json", ec)) {
      run_project_command(app, "project_load", {{"path", last.path}}, "Opened " + last.name);
      return;
    }
  }
  projects_ui::home_state(app).show_home = true;
}

void pass_gate(App& app, PendingStep step) {
  // Compared afresh, because app.edited may date from an earlier frame. With edits the step moves
  // into the dialog and waits: resolve_dialog runs it after a save or after the choice to go on
  // without one, and drops it if the dialog is closed.
  app.edited = library::dirty_against(*app.host, *app.project);
  if (app.edited) {
    projects_ui::home_state(app).project_dialog = unsaved_dialog(std::move(step));
    return;
  }
  open_or_create_project(app, std::move(step));
}

// Does not ask about unsaved edits. It is reached when a check found none, when a save has
// succeeded, or when the user chose to go on without saving, so a new caller has to settle that
// question first.
void open_or_create_project(App& app, PendingStep step) {
  using K = PendingStep::Kind;
  switch (step.kind) {
    case K::Quit:
      // The confirmation is set and the session ended before the close is requested, so whatever
      // handles the close finds both done.
      app.close_confirmed = true;
      library::session_end(*app.host);
      app.ui->close();
      return;
    case K::RunCommand:
      run_project_command(app, step.command, std::move(step.args), std::move(step.done_text));
      return;
    case K::Open: {
      // The result has two layers: an outer error means the chooser failed and is shown, while an
      // empty inner value means the user cancelled and ends the step silently.
      const util::Result<std::optional<std::string>> folder =
          choose_folder("Open an Tembrix project folder", new_projects_folder(app));
      if (!folder) {
        app.show_status(folder.error(), true);
        return;
      }
      if (!*folder) return;  // cancelled
      // The chooser hands back the file system's bytes; the command and the texts take UTF-8.
      const std::string path = util::mended_utf8(**folder);
      run_project_command(app, "project_load", {{"path", path}}, "Opened " + folder_name(path));
      return;
    }
    case K::Close: {
      // A closed project leaves the home shown: the job's reply would hide it as for a new one.
      // Requests of the closed project are forgotten, as for every project job.
      app.shared_views.arrange.peaks.forget_requests();
      projects_ui::home_state(app).busy = "Project closed";
      app::send_command_threaded(app, "project_new", Json::object(),
                                 [](App& a, const commands::CmdResult& r) {
                                   on_project_job_done(a, "project_new", "Project closed", r);
                                   if (r) projects_ui::home_state(a).show_home = true;
                                 });
      // Shown straight away as well, so the home is up while the job runs. If the job fails it
      // stays up, with the notice over it.
      projects_ui::home_state(app).show_home = true;
      return;
    }
    case K::SampleSession:
      start_sample_session(app);
      return;
    case K::MakeBeat:
      // The name is preferred and the pack is the fallback. With neither, beat_job gets no kit and
      // passes an empty choice on to the build.
      start_beat_job(app, step.kit_name ? step.kit_name : step.kit_pack);
      return;
  }
}

void save_project(App& app, std::optional<PendingStep> step) {
  // Without a folder there is nothing to save in place, so Save turns into Save As. The step then
  // rides in the dialog and goes on from on_saved_as; for a saved project it rides in the reply
  // function and goes on from on_saved.
  if (!app.project->path) {
    ProjectDialog d;
    d.kind = Kind::SaveAs;
    d.name = app.project->name;
    d.location = new_projects_folder(app);
    d.first_save = true;
    d.step = std::move(step);
    projects_ui::home_state(app).project_dialog = std::move(d);
    return;
  }
  app::send_command_threaded(
      app, "project_save", Json::object(),
      [step = std::move(step)](App& a, const commands::CmdResult& r) { on_saved(a, r, step); });
}

namespace {

// The success half shared by a save and a Save As.
void saved(App& app, const Json& reply) {
  std::string path;
  if (reply.is_object() && reply.contains("path") && reply["path"].is_string()) path = reply["path"];
  app.show_status("Saved " + tilde_path(path, app.shared_views.library_shown_as), false);
  library_changed(app);
}

}  // namespace

void on_saved(App& app, const commands::CmdResult& reply, std::optional<PendingStep> step) {
  if (!reply) {
    app.show_status(reply.error(), true);
    projects_ui::home_state(app).project_dialog =
        notice_dialog("The project could not be saved", reply.error());
    // Returning here drops the step, so a failed save does not lead on to quitting or to opening
    // another project.
    return;
  }
  saved(app, *reply);
  // A save in place hands the project's folder to the cloud side; a Save As does not.
  if (const auto location = project_location(app)) cloud_ui::after_save(app, location->first);
  // Comes last, because the step may replace the project whose folder was just handed on. It skips
  // pass_gate, as the save has just settled the question.
  if (step) open_or_create_project(app, std::move(*step));
}

void on_saved_as(App& app, const commands::CmdResult& reply, ProjectDialog dialog) {
  if (!reply) {
    app.show_status(reply.error(), true);
    // The dialog was closed when the command went out. The copy that came with the reply is put
    // back, so the typed name, the folder and a waiting step survive a failed try.
    dialog.focus = true;
    projects_ui::home_state(app).project_dialog = std::move(dialog);
    return;
  }
  saved(app, *reply);
  if (dialog.step) open_or_create_project(app, std::move(*dialog.step));
}

void on_saved_before_cleanup(App& app, const commands::CmdResult& reply, std::uint64_t count) {
  // A failed save ends the chain here and nothing is cleaned up.
  if (!reply) {
    projects_ui::home_state(app).project_dialog =
        notice_dialog("The project could not be saved", reply.error());
    return;
  }
  run_cleanup(app, count);
}

void open_new_project_dialog(App& app, std::optional<std::size_t> template_index) {
  ProjectDialog d;
  d.kind = Kind::New;
  d.location = new_projects_folder(app);
  // A new project starts at the tempo of the open one if that was saved or holds a track, else at
  // 120.
  d.bpm = has_project(app) ? app.project->bpm : 120.0;
  d.template_index = template_index.value_or(0);
  // The dialog takes its own copy of the list, so a refresh while it is open cannot shift what
  // template_index points at.
  d.templates = projects_ui::home_state(app).templates;
  projects_ui::home_state(app).project_dialog = std::move(d);
}

void open_save_as_dialog(App& app, bool as_copy) {
  ProjectDialog d;
  d.kind = Kind::SaveAs;
  d.name = as_copy ? app.project->name + " copy" : app.project->name;
  // A saved project offers the folder that holds it, so the new one lands beside the old; an
  // unsaved one offers the library's folder for new projects.
  d.location = app.project->path ? parent_folder(*app.project->path) : new_projects_folder(app);
  d.as_copy = as_copy;
  projects_ui::home_state(app).project_dialog = std::move(d);
}

void open_template_dialog(App& app) {
  ProjectDialog d;
  d.kind = Kind::Template;
  d.name = app.project->name;
  projects_ui::home_state(app).project_dialog = std::move(d);
}

namespace {

// Opens `kind` empty and sends its dry run; the reply fills the dialog only while it is open.
void start_preview(App& app, Kind kind, std::string_view command, Json args, std::string notice_title) {
  ProjectDialog d;
  d.kind = kind;
  d.focus = false;
  projects_ui::home_state(app).project_dialog = std::move(d);
  app::send_command_threaded(
      app, command, std::move(args), [kind, notice_title](App& a, const commands::CmdResult& r) {
        if (!r) {
          projects_ui::home_state(a).project_dialog = notice_dialog(notice_title, r.error());
          return;
        }
        // Another dialog may have taken this one's place since the request went out, so the kind
        // is compared before storing. Until reply is set, resolve_dialog does not act on the
        // button of CleanUp or Collect, so neither runs without its figures.
        if (projects_ui::home_state(a).project_dialog &&
            projects_ui::home_state(a).project_dialog->kind == kind)
          projects_ui::home_state(a).project_dialog->reply = *r;
      });
}

}  // namespace

void start_cleanup(App& app) {
  // Sent without arguments, this command gives the preview, and the confirm flag in run_cleanup
  // makes it act. project_collect works the other way round: it previews with dry_run and acts
  // without it.
  start_preview(app, Kind::CleanUp, "project_cleanup", Json::object(), "Clean Up Unused Audio");
}

void start_collect(App& app) {
  start_preview(app, Kind::Collect, "project_collect", {{"dry_run", true}}, "Collect Files");
}

// count comes from the preview and serves only the closing message; it does not limit what the
// command does.
void run_cleanup(App& app, std::uint64_t count) {
  run_project_command(app, "project_cleanup", {{"confirm", true}}, cleanup_done_text(count));
}

void reveal_project(App& app, std::optional<std::string> path) {
  if (app.demo) return;  // outside effects are suppressed
  app::send_command(app, "project_reveal", path ? Json{{"path", *path}} : Json::object());
}

void refresh_library(App& app) {
  projects_ui::HomeState& s = projects_ui::home_state(app);
  const commands::CmdResult settings = app.engine->command("library_get", Json::object());
  // A failed answer is stored as null and does not leave the old one in place. Null is also the
  // sign on which new_projects_folder, request_projects_list and the recent commands ask again.
  s.library_reply = settings ? *settings : Json();
  const commands::CmdResult templates = app.engine->command("templates_list", Json::object());
  s.templates = templates ? read_template_list(*templates) : std::vector<TemplateInfo>{};
  // The menu's Open Recent lists the same projects, by name, in the library's order.
  std::vector<std::string> names;
  // handle_app_command finds a recent project by its index in the list from read_recent, so the
  // names go to the menu in that order with none skipped.
  for (const ProjectRef& r : read_recent(s.library_reply)) names.push_back(r.name);
  menu::open_recent_submenu(menu::menu_bar(app), names);
}

namespace {

// A failed list shows as an empty library, with the error in the status line.
void on_projects_list(App& app, const commands::CmdResult& result) {
  projects_ui::HomeState& st = projects_ui::home_state(app);
  st.in_flight = false;
  if (!result) {
    // The empty library counts as an answer: request_projects_list then stays quiet until
    // something sets stale, and a failing list is not sent again at each call.
    st.library.emplace();
    app.show_status(result.error(), true);
    return;
  }
  st.library = read_library(*result);
}

}  // namespace

void request_projects_list(App& app) {
  projects_ui::HomeState& s = projects_ui::home_state(app);
  // One list is on its way at a time, and none is sent while the last answer is still good, so
  // this can be called as often as a caller likes.
  if (s.in_flight || (!s.stale && s.library)) return;
  s.in_flight = true;
  // Cleared before sending, not when the reply comes. A change made while the list is being read
  // sets it again, and the first call after the reply sends another; cleared later, that change
  // would be lost.
  s.stale = false;
  if (s.library_reply.is_null()) refresh_library(app);
  // Sizes of every folder may take long: the list runs on a thread of its own, so edits sent
  // meanwhile do not wait behind it.
  app::send_command_threaded(app, "projects_list", {{"thumbnails", true}}, &on_projects_list);
}

namespace {

std::string trimmed_dialog_name(const ProjectDialog& d) { return std::string(util::trim_ascii(d.name)); }

}  // namespace

// Returns the dialog to go on showing, or nullopt when this one is finished. Finished does not
// mean that no dialog is open: save_project, for one, can put a Save As dialog into the home state
// during the call, and a caller must not wipe it on getting nullopt.
std::optional<ProjectDialog> resolve_dialog(app::App& app, ProjectDialog d, const DialogInput& in) {
  // dismiss wins over keep when nothing acts. submit acts whatever the other flags say, while
  // Enter stands in for it only as long as keep is set.
  const bool stays = in.keep && !in.dismiss;
  const bool acts = in.submit || (in.enter && in.keep);
  auto unless_acting = [&]() -> std::optional<ProjectDialog> {
    if (stays) return d;
    return std::nullopt;
  };
  switch (d.kind) {
    case Kind::New: {
      if (!acts) return unless_acting();
      PendingStep step;
      step.kind = PendingStep::Kind::RunCommand;
      step.command = "project_new";
      step.args = new_project_args(d);
      step.done_text = "Created " + name_or_untitled(d.name);
      // The same test as in pass_gate, but here the unsaved dialog is returned in place of this
      // one and not stored in the home state. The finished project_new step travels inside it, so
      // the typed settings are not asked for again.
      app.edited = library::dirty_against(*app.host, *app.project);
      if (app.edited) return unsaved_dialog(std::move(step));
      open_or_create_project(app, std::move(step));
      return std::nullopt;
    }
    case Kind::SaveAs: {
      if (!acts) return unless_acting();
      Json args{{"name", name_or_untitled(d.name)},
                {"location", std::string(util::trim_ascii(d.location))},
                {"copy_audio", d.copy_audio},
                {"as_copy", d.as_copy}};
      app::send_command_threaded(app, "project_save_as", std::move(args),
                                 [d](app::App& a, const commands::CmdResult& r) { on_saved_as(a, r, d); });
      return std::nullopt;
    }
    case Kind::Rename:
    case Kind::Duplicate: {
      // A name of nothing but spaces trims to empty and is refused. The dialog then stays open as
      // long as keep is set and it was not dismissed.
      if (!acts || trimmed_dialog_name(d).empty()) {
        // The toolkit lets the name field go on Return: a refused one gives it the keyboard back.
        if (acts) d.focus = true;
        return unless_acting();
      }
      const std::string name = trimmed_dialog_name(d);
      if (d.kind == Kind::Rename)
        run_project_command(app, "project_rename", {{"path", d.path}, {"name", name}}, "Renamed to " + name);
      else
        run_project_command(app, "project_duplicate",
                            {{"path", d.path}, {"name", name}, {"with_audio", d.with_audio}},
                            "Duplicated as " + name);
      return std::nullopt;
    }
    case Kind::Template: {
      if (!acts || trimmed_dialog_name(d).empty()) {
        if (acts) d.focus = true;
        return unless_acting();
      }
      const std::string name = trimmed_dialog_name(d);
      // Runs directly and not as a threaded job, so the outcome is known here and a failure notice
      // can take the dialog's place as the return value. The refresh after a success brings the
      // new template into the list that open_new_project_dialog copies.
      const commands::CmdResult r = app.engine->command("template_save", {{"name", name}});
      if (!r) return notice_dialog("The template could not be saved", r.error());
      app.show_status("Template \u201c" + name + "\u201d saved \u2014 it is in New Project", false);
      refresh_library(app);
      return std::nullopt;
    }
    case Kind::Trash:
      // Looks at submit and not at acts, as CleanUp and Collect do below, so Enter alone does not
      // start any of the three.
      if (!in.submit) return unless_acting();
      run_project_command(app, "project_trash", {{"path", d.path}, {"confirm", true}},
                          "Moved " + d.name + " to the " + k_trash);
      return std::nullopt;
    case Kind::CleanUp: {
      if (!in.submit || !d.reply) return unless_acting();
      const std::uint64_t count = reply_count(d.reply);
      // If the preview reported unsaved changes, the project is saved first and the cleanup
      // follows from the reply. The count is captured now because the dialog is gone by then.
      if (flag_of(*d.reply, "unsaved_changes"))
        app::send_command_threaded(
            app, "project_save", Json::object(),
            [count](app::App& a, const commands::CmdResult& r) { on_saved_before_cleanup(a, r, count); });
      else
        run_cleanup(app, count);
      return std::nullopt;
    }
    case Kind::Collect:
      if (!in.submit || !d.reply) return unless_acting();
      run_project_command(app, "project_collect", Json::object(), collect_done_text(reply_count(d.reply)));
      return std::nullopt;
    case Kind::Unsaved: {
      if (!d.step) return std::nullopt;
      if (in.submit || (in.enter && in.keep)) {
        // The step is handed to save_project and not run here, so it waits for the save to
        // succeed. With other, below, it runs at once and the edits are given up.
        save_project(app, std::move(d.step));
        return std::nullopt;
      }
      if (in.other) {
        open_or_create_project(app, std::move(*d.step));
        return std::nullopt;
      }
      if (!in.enter && stays) return d;
      return std::nullopt;  // the step is dropped
    }
    case Kind::Recovery: {
      const Json desc = d.reply.value_or(Json::object());
      // Tested directly and not through acts: here Enter is enough whatever keep says.
      if (in.submit || in.enter) {
        run_project_command(app, "project_restore", Json::object(), restore_done_text(desc));
        return std::nullopt;
      }
      if (in.other) {
        (void)app.engine->command("recovery_dismiss", Json::object());
        app.show_status("The autosave is still in the project's backups folder if you want it later.", false);
        return std::nullopt;
      }
      return d;  // Escape and the backdrop leave it open
    }
    case Kind::Library:
      // A changed setting is applied at once while the dialog stays open, with no button to
      // confirm it. library_changed follows a refused change too, so the state again holds what
      // the library reports.
      if (in.library_change) {
        if (const commands::CmdResult r = app.engine->command("library_set", *in.library_change); !r)
          app.show_status(r.error(), true);
        library_changed(app);
      }
      return unless_acting();
    case Kind::Notice:
      if (stays && !in.enter) return d;
      return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// Folders compared as the file system resolves them (a missing folder as written).
bool same_folder(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  // weakly_canonical resolves links and dots and accepts a path whose end does not exist.
  // "/songs/x/../y" and "/songs/y" thus count as one folder when x is a plain folder. If either
  // call fails, the two strings are compared as they stand.
  const auto ca = std::filesystem::weakly_canonical(a, ea), cb = std::filesystem::weakly_canonical(b, eb);
  return (ea || eb) ? a == b : ca == cb;
}

}  // namespace

void carry_out(app::App& app, const firstrun::HomeAction& action) {
  using K = firstrun::HomeAction::Kind;
  using projects_ui::PendingStep;
  switch (action.kind) {
    case K::Open: {
      // Choosing the project that is already open only uncovers it. Loading it again would ask
      // about unsaved edits and then replace the project in memory with the one on disk.
      if (app.project->path && same_folder(*app.project->path, action.path)) {
        projects_ui::home_state(app).show_home = false;
        return;
      }
      PendingStep step;
      step.kind = PendingStep::Kind::RunCommand;
      step.command = "project_load";
      step.args = {{"path", action.path}};
      step.done_text = "Opened " + folder_name(action.path);
      projects_ui::pass_gate(app, std::move(step));
      return;
    }
    case K::New:
      // No gate yet, since opening the dialog changes nothing; resolve_dialog looks for unsaved
      // edits when the user confirms.
      projects_ui::open_new_project_dialog(app, action.template_index);
      return;
    case K::OpenOther:
      projects_ui::pass_gate(app, PendingStep{PendingStep::Kind::Open, {}, {}, Json::object(), {}, {}});
      return;
    case K::Sample:
      projects_ui::pass_gate(app,
                             PendingStep{PendingStep::Kind::SampleSession, {}, {}, Json::object(), {}, {}});
      return;
    case K::Rename:
      // This case and the two after it only fill the dialog slot. The command itself goes out from
      // resolve_dialog once the user has confirmed.
      projects_ui::home_state(app).project_dialog = projects_ui::rename_dialog(action.entry);
      return;
    case K::Duplicate:
      projects_ui::home_state(app).project_dialog = projects_ui::duplicate_dialog(action.entry);
      return;
    case K::Trash:
      projects_ui::home_state(app).project_dialog = projects_ui::trash_dialog(action.entry);
      return;
    case K::Reveal:
      projects_ui::reveal_project(app, action.path);
      return;
    case K::Locate: {
      const auto folder = projects_ui::choose_folder("Where is this project now?", {});
      if (!folder) {
        app.show_status(folder.error(), true);
      } else if (*folder) {
        locate_project(app, action.path, **folder);
      }
      return;
    }
    case K::Forget:
      (void)app.engine->command("project_forget", {{"path", action.path}});
      projects_ui::library_changed(app);
      return;
    case K::Hide:
      projects_ui::home_state(app).show_home = false;
      return;
    case K::Library: {
      ProjectDialog d;
      d.kind = ProjectDialog::Kind::Library;
      d.focus = false;
      projects_ui::home_state(app).project_dialog = std::move(d);
      return;
    }
    case K::Cloud:
      cloud_ui::request_open_cloud(cloud_ui::store_of(app));
      return;
  }
}

void locate_project(app::App& app, const std::string& missing, const std::string& folder) {
  const commands::CmdResult r =
      app.engine->command("project_locate", {{"missing", missing}, {"path", folder}});
  if (r)
    app.show_status("Project located", false);
  else
    projects_ui::home_state(app).project_dialog =
        projects_ui::notice_dialog("That folder is not the project", r.error());
  // Sets stale, which is what lets the request on the next line through. If a list is already on
  // its way, that request returns early and stale stays set for a later call.
  projects_ui::library_changed(app);
  projects_ui::request_projects_list(app);
}

}  // namespace app::projects_ui

namespace app::projects_ui {

std::optional<AppCommand> app_command_for(std::string_view id) {
  using K = AppCommand::Kind;
  static constexpr std::pair<std::string_view, K> k_ids[] = {
      {"new", K::NewProject},
      {"open", K::OpenFolder},
      {"clear_recent", K::ClearRecent},
      {"save", K::Save},
      {"save_as", K::SaveAs},
      {"save_copy", K::SaveCopy},
      {"save_template", K::SaveTemplate},
      {"projects", K::ToggleProjects},
      {"files", K::ToggleFiles},
      {"export", K::Export},
      {"reveal", K::Reveal},
      {"collect", K::Collect},
      {"cleanup", K::CleanUp},
      {"close", K::Close},
      {"undo", K::Undo},
      {"redo", K::Redo},
      {"cut", K::Cut},
      {"copy", K::Copy},
      {"paste", K::Paste},
      {"select_all", K::SelectAll},
      {"assistant", K::ToggleAssistant},
      {"audio", K::AudioSettings},
      {"library", K::LibrarySettings},
      {"privacy", K::Privacy},
      {"shortcuts", K::ShowShortcuts},
      {"website", K::Website},
      {"quit", K::Quit},
  };
  // The fixed ids are tried first, so a shortcut action that shared one of these names could not
  // be reached through this function.
  for (const auto& [name, kind] : k_ids)
    if (id == name) return AppCommand{kind, 0, {}};
  // "recent:<decimal digits>" with an optional "+"; anything else is no command.
  if (id.rfind("recent:", 0) == 0) {
    std::string_view digits = id.substr(7);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // "recent:" and "recent:+" end here as no command. Nine digits at most keep the index below
    // 1,000,000,000, so the sum below cannot overflow even a 32-bit size_t. "recent:12" gives 0 *
    // 10 + 1 = 1, then 1 * 10 + 2 = 12.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    std::size_t index = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return AppCommand{K::OpenRecent, index, {}};
  }
  // Looked up now, so an unknown id comes back as nullopt and not as a command that would do
  // nothing later.
  if (shortcuts::find_action(id) != nullptr) return AppCommand{K::Action, 0, std::string(id)};
  return std::nullopt;
}

// What would replace the project or end the program goes through pass_gate; the other commands act
// at once or open a dialog that asks first.
void handle_app_command(App& app, const AppCommand& command) {
  using K = AppCommand::Kind;
  using S = PendingStep::Kind;
  auto step = [](S kind) {
    PendingStep s;
    s.kind = kind;
    return s;
  };
  switch (command.kind) {
    case K::NewProject:
      open_new_project_dialog(app, std::nullopt);
      return;
    case K::OpenFolder:
      pass_gate(app, step(S::Open));
      return;
    case K::OpenRecent: {
      if (projects_ui::home_state(app).library_reply.is_null()) refresh_library(app);
      const std::vector<ProjectRef> recent = read_recent(projects_ui::home_state(app).library_reply);
      // The index comes from outside and the list may be shorter by now, so one past the end does
      // nothing.
      if (command.index >= recent.size()) return;
      PendingStep s = step(S::RunCommand);
      s.command = "project_load";
      s.args = {{"path", recent[command.index].path}};
      s.done_text = "Opened " + recent[command.index].name;
      pass_gate(app, std::move(s));
      return;
    }
    case K::ClearRecent: {
      if (projects_ui::home_state(app).library_reply.is_null()) refresh_library(app);
      for (const ProjectRef& r : read_recent(projects_ui::home_state(app).library_reply))
        (void)app.engine->command("project_forget", {{"path", r.path}});
      // Called once after the loop and not for each entry, because each call asks the engine for
      // the settings and templates and rebuilds the recent menu.
      library_changed(app);
      return;
    }
    case K::Save:
      save_project(app, std::nullopt);
      return;
    case K::SaveAs:
    case K::SaveCopy:
      open_save_as_dialog(app, command.kind == K::SaveCopy);
      return;
    case K::SaveTemplate:
      open_template_dialog(app);
      return;
    case K::ToggleProjects:
      // An empty, never-saved project has nothing behind the home: it stays.
      if (!projects_ui::home_state(app).show_home)
        projects_ui::home_state(app).show_home = true;
      else if (has_project(app))
        projects_ui::home_state(app).show_home = false;
      // Set whether the home was just shown, hidden or left up, so the next request reads the list
      // again.
      projects_ui::home_state(app).stale = true;
      return;
    case K::Reveal:
      reveal_project(app, std::nullopt);
      return;
    case K::Collect:
      start_collect(app);
      return;
    case K::CleanUp:
      start_cleanup(app);
      return;
    case K::Close:
      pass_gate(app, step(S::Close));
      return;
    case K::LibrarySettings: {
      ProjectDialog d;
      d.kind = ProjectDialog::Kind::Library;
      d.focus = false;
      // The settings are read again before the dialog opens, so it starts from what the library
      // holds now.
      refresh_library(app);
      projects_ui::home_state(app).project_dialog = std::move(d);
      return;
    }
    case K::ToggleFiles:
      app.panels.files_open = !app.panels.files_open;
      project_files_stale(app);
      // The home is drawn in place of the main layout, so it is hidden for the panel to be seen.
      // This happens when the panel is being closed as well.
      projects_ui::home_state(app).show_home = false;
      return;
    case K::Export:
      // The command is a toggle: with the dialog open it only closes it and leaves the home alone.
      if (export_ui::dialog_of(app).open) {
        export_ui::dialog_of(app).open = false;
      } else {
        projects_ui::home_state(app).show_home = false;
        export_ui::open_export_dialog(app, std::nullopt);
      }
      return;
    case K::Undo:
    case K::Redo: {
      const bool redo = command.kind == K::Redo;
      // A text field undoes its own typing; the song's history waits behind the home and the
      // dialogs.
      if (app::text_field_focused()) {
        add_command_key_press(app, 'Z', redo);
      } else if (!projects_ui::home_state(app).show_home && !projects_ui::home_state(app).project_dialog &&
                 !export_ui::dialog_of(app).open) {
        send_command(app, redo ? "redo" : "undo", nlohmann::json::object());
      }
      return;
    }
    case K::Cut:
    case K::Copy:
    case K::Paste: {
      // A text field with the keys takes its own; otherwise the selected clips or notes.
      const char letter = command.kind == K::Cut ? 'X' : command.kind == K::Copy ? 'C' : 'V';
      if (app::text_field_focused())
        add_command_key_press(app, letter, false);
      else if (command.kind == K::Cut)
        cut_selection(app);
      else if (command.kind == K::Copy)
        copy_selection(app);
      else
        paste_clipboard(app);
      return;
    }
    case K::SelectAll:
      // Unlike cut, copy and paste, this is passed on as a key press whether or not a text field
      // has the keys, so what gets selected is up to whatever handles that key.
      add_command_key_press(app, 'A', false);
      return;
    case K::ToggleAssistant:
      app.panels.assistant_open = !app.panels.assistant_open;
      return;
    case K::AudioSettings: {
      // Bound by reference, so flipping it changes the stored flag. The device lists are asked for
      // when the window opens and not when it closes.
      bool& open = audio_state(app).audio_open;
      open = !open;
      if (open) request_device_lists(app);
      return;
    }
    case K::Privacy:
      app::request_privacy();
      return;
    case K::ShowShortcuts:
      shortcuts::overlay_state(app).open = true;
      return;
    case K::Website: {
      if (app.demo) return;  // outside effects are suppressed
      const std::string address = app::website_address();
      if (const util::Status opened = platform::open_web_address(address); !opened)
        app.show_status("Could not open " + address + " (" + opened.error() + ").", true);
      else
        app.show_status("Opened " + address + " in your browser.", false);
      return;
    }
    case K::Quit:
      // With unsaved edits the program keeps running until the dialog is answered, and closing
      // that dialog drops the quit.
      pass_gate(app, step(S::Quit));
      return;
    case K::Action:
      shortcuts::run_action(app, command.action);
      return;
  }
}

}  // namespace app::projects_ui
