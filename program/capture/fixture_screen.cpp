#include "program/capture/fixture_screen.h"

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/app/app.h"
#include "app/app/arrange/starter_app.h"
#include "app/app/audio_window.h"
#include "app/app/cloud/update_card.h"
#include "app/app/cloud/whats_new_panel.h"
#include "app/app/commands.h"
#include "app/app/projects/home_host.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/shortcuts/overlay_window.h"
#include "app/app/view_sink.h"
#include "app/app/views/editor_tab_view.h"
#include "app/features/arrange/starter.h"
#include "app/features/editors/vocal_notes.h"
#include "app/kit/app/consent.h"
#include "app/kit/app/usage.h"
#include "app/kit/app/usage_state.h"
#include "app/kit/shell/shell.h"
#include "engine/analytics/consent.h"
#include "engine/engine/engine.h"
#include "engine/platform/folders.h"
#include "engine/util/utf8.h"
#include "program/capture/audio_fixture.h"
#include "program/capture/fixture_library.h"
#include "program/capture/small_fixtures.h"
#include "ui/actions/actions.h"
#include "ui/projects_model/project_dialog.h"
#include "ui/projects_model/project_texts.h"

namespace app::capture {

namespace {

namespace fx = ::app::capture;

// The home and the files view list the library again at their next frame.
void request_library_refresh(App& app) {
  projects_ui::home_state(app).status_poll_at = -10;
  projects_ui::home_state(app).stale = true;
  projects_ui::refresh_library(app);
}

void open_project_dialog(App& app, projects_ui::ProjectDialog::Kind kind, const fx::FixtureScreen& screen) {
  projects_ui::ProjectDialog d;
  d.kind = kind;
  d.path = screen.dialog_folder;
  d.name = screen.dialog_name;
  projects_ui::home_state(app).project_dialog = std::move(d);
}

void open_dialog(App& app, const fx::FixtureScreen& screen) {
  using D = fx::FixtureDialog;
  using K = projects_ui::ProjectDialog::Kind;
  switch (screen.dialog) {
    case D::none:
      break;
    case D::restore_autosave: {
      // The session offer of the ended process, as start-up shows it.
      projects_ui::home_state(app).project_dialog = projects_ui::restore_autosave_dialog(
          nlohmann::json::parse(screen.recovery.value_or("{}"), nullptr, false));
      break;
    }
    case D::rename_project:
      open_project_dialog(app, K::Rename, screen);
      break;
    case D::duplicate_project:
      open_project_dialog(app, K::Duplicate, screen);
      projects_ui::home_state(app).project_dialog->with_audio = screen.copy_audio;
      break;
    case D::move_to_trash:
      // As the home's own Move to Trash opens it: the folder's size, no field to focus.
      open_project_dialog(app, K::Trash, screen);
      projects_ui::home_state(app).project_dialog->size = screen.size_bytes;
      projects_ui::home_state(app).project_dialog->focus = false;
      break;
    case D::unsaved_changes:
      // The prompt that stands before quitting.
      projects_ui::home_state(app).project_dialog = projects_ui::unsaved_dialog(projects_ui::PendingStep{});
      break;
    case D::library_settings:
      open_project_dialog(app, K::Library, screen);
      projects_ui::home_state(app).project_dialog->focus = false;
      break;
    case D::new_project:
      projects_ui::open_new_project_dialog(app, std::nullopt);
      if (projects_ui::home_state(app).project_dialog &&
          projects_ui::home_state(app).project_dialog->kind == K::New && screen.prefill)
        prefill_new_project(*projects_ui::home_state(app).project_dialog, *screen.prefill);
      break;
    // The File menu's actions: each opens its dialog once the window has it, and says plainly
    // in the status line that it is not there yet until then.
    case D::save_as:
      (void)shortcuts::run_action(app, "save_as");
      break;
    case D::save_as_template:
      (void)shortcuts::run_action(app, "save_template");
      break;
    case D::collect_files:
      (void)shortcuts::run_action(app, "collect");
      break;
    case D::clean_up_audio:
      (void)shortcuts::run_action(app, "cleanup");
      break;
    case D::shortcuts:
      shortcuts::overlay_state(app).open = true;
      shortcuts::overlay_state(app).hold_tracking = false;
      break;
  }
}

// As after a user's first sound: the usage state records one heard frame, so the home no longer
// waits for a first sound.
void note_first_sound_fixture() {
  (void)app::note_frame_activity(app::FrameActivity{.sound_heard = true}, 0.0);
}

// A run's consent starts from nothing chosen, whatever the settings hold; the privacy screens
// then open theirs: "privacy-ask" the first-run notice, "privacy" and "privacy-on" the Privacy
// dialog with sharing off or on.
void apply_privacy_fixture(std::string_view select) {
  analytics::Consent record;
  if (select != "privacy-ask" && select != "privacy" && select != "privacy-on")
    return app::load_test_consent(record, false);
  if (select == "privacy-on") {
    record.enabled = true;
    record.install_id = analytics::new_install_id();
  }
  app::load_test_consent(record, select == "privacy-ask");
  if (select != "privacy-ask") app::request_privacy();
}

}  // namespace

void fixture_first_frame(App& app) {
  if (app::run_flags_set()) return;
  // A screenshot run never queues usage events, whatever the consent it shows says.
  const bool screenshot = app.startup.screenshot.has_value();
  fx::shot_no_audio_fixture(screenshot, app.startup.select.value_or(""),
                            !screenshot && app::consent().sharing);
  if (const char* zoom = std::getenv("TEMBRIX_SHOT_ZOOM"); zoom != nullptr && app.startup.screenshot) {
    if (const std::optional<float> factor = fx::shot_zoom(zoom)) shell::set_zoom(*factor);
  }
}

void start_notes_check(App& app) {
  if (!app.selection.selected_clip) return;
  const std::string clip = *app.selection.selected_clip;
  app.panels.lower_tab = layout::LowerTab::editor;
  app.panels.lower_collapsed = false;
  // A pitch forced on the first sung note, then the second note's start moved a little later.
  send_command(app, "audio_tune",
               {{"clip", clip}, {"notes", nlohmann::json::array({{{"index", 0}, {"pitch", "A3"}}})}});
  send_command(app, "audio_tune",
               {{"clip", clip}, {"notes", nlohmann::json::array({{{"index", 1}, {"start_shift", 0.03}}})}},
               [clip](App& a, const commands::CmdResult& r) {
                 if (r) {
                   a.show_status("Note edits", false);
                 } else {
                   report_command_error(a, r);
                 }
                 fx::notes_check(*a.engine, clip);
               });
}

void start_notes_correct(App& app) {
  if (!app.selection.selected_clip) return;
  const std::string clip = *app.selection.selected_clip;
  send_command(app, "pitch_notes", {{"clip", clip}}, [clip](App& a, const commands::CmdResult& r) {
    if (!r) return report_command_error(a, r);
    nlohmann::json edits = nlohmann::json::array();
    if (r->is_object() && r->contains("notes") && (*r)["notes"].is_array())
      for (const nlohmann::json& n : (*r)["notes"])
        if (n.contains("index") && n.contains("nearest_in_key"))
          edits.push_back({{"index", n["index"]}, {"pitch", n["nearest_in_key"]}});
    if (edits.empty()) return;
    ::app::app::AppViewIo io(a);
    editors::reload_notes(io.io(), views::editor_tab_view(a.view_table).records().vocal_notes, clip,
                          editors::TuneAsk::tune, {{"clip", clip}, {"notes", std::move(edits)}}, "Corrected");
  });
}

void prefill_new_project(projects_ui::ProjectDialog& dialog, const fx::NewProjectPrefill& prefill) {
  dialog.name = prefill.name;
  dialog.bpm = prefill.bpm;
  dialog.key = prefill.key;
  dialog.scale = prefill.scale;
  dialog.template_index = prefill.template_choice;
}

void apply_fixture_library(App& app) {
  const fx::FixtureScreen screen = fx::build_fixture_library(*app.engine, app.startup.select);
  app.project = std::make_shared<const model::Project>(app.engine->project());
  repair_selection(app.selection, *app.project);
  // The newest fixture library is the one shown as the user's library from now on.
  if (screen.library_fixture)
    app.shared_views.library_shown_as = {util::mended_utf8((screen.folder / "Library").string()),
                                         "~/Music/Tembrix"};
  if (screen.refresh_library) request_library_refresh(app);
  projects_ui::home_state(app).show_home = screen.show_home;
  if (screen.show_files) {
    app.panels.files_open = true;
    app.panels.sounds_open = false;
  }
  if (screen.highlighted) projects_ui::home_state(app).selected = *screen.highlighted;
  if (!screen.search.empty()) {
    projects_ui::home_state(app).search = screen.search;
  }
  open_dialog(app, screen);
  if (screen.first_sound_shown) note_first_sound_fixture();
  // The audio help screens show the audio settings window; the privacy and feedback screens
  // their dialogs.
  const std::string select = app.startup.select.value_or("");
  if (select == "audio-help" || select == "no-audio-settings") app::audio_state(app).audio_open = true;
  apply_audio_fixture(app, select);
  apply_privacy_fixture(select);
  cloud_ui::apply_update_fixture(select);
  if (select == "whats-new") cloud_ui::apply_whats_new_fixture();
  if (screen.beat) {
    arrange::on_beat_made(
        app, arrange::BeatMade{screen.beat->track, "Drums", screen.beat->clip, screen.beat->kit, {}});
  } else if (screen.beat_error) {
    arrange::on_beat_made(app, arrange::BeatMade{{}, {}, {}, {}, screen.beat_error});
  }
}

}  // namespace app::capture
