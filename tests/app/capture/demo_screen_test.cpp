// Screenshot runs of the application object (no window): the fixture library is built at
// creation and the application shows the screen the fixture asks for.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app/app.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/shortcuts/overlay_window.h"
#include "app/kit/app/consent.h"
#include "app/kit/app/usage.h"
#include "app/kit/app/usage_state.h"
#include "engine/library/paths.h"
#include "engine/library/saved_state.h"
#include "engine/library_engine/engine_host.h"
#include "headless/demo/demo_song.h"
#include "program/capture/capture_run.h"
#include "program/capture/fixture_library.h"
#include "program/capture/fixture_screen.h"
#include "program/capture/small_fixtures.h"
#include "tests/headless/demo/demo_test_env.h"
#include "ui/projects_model/project_dialog.h"
#include "ui/projects_model/project_texts.h"

namespace {

class DemoScreen : public demo_test::DemoTest {
 protected:
  std::unique_ptr<app::app::App> start(const char* select) {
    app::main::Options options;
    options.screenshot = (dir_ / "shot.png").string();
    options.demo = true;
    options.empty = true;
    if (select != nullptr) options.select = select;
    return app::app::App::create(engine_, std::make_shared<app::shell::Context>(), options, {},
                                 app::capture::make_capture(options));
  }
  // A screenshot run of `select` on the demo song, as main starts one.
  std::unique_ptr<app::app::App> start_on_song(const app::demo::DemoIds& ids, const char* select) {
    app::main::Options options;
    options.screenshot = (dir_ / "shot.png").string();
    options.demo = true;
    options.select = select;
    return app::app::App::create(engine_, std::make_shared<app::shell::Context>(), options, song_of(ids),
                                 app::capture::make_capture(options));
  }
  // Every reply the run waits for, for at most a minute.
  static void drain(app::app::App& app) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!app.reply_fns.empty() && std::chrono::steady_clock::now() < until) {
      app.drain_replies();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // What main hands the application after building the demo: the vocal and its equaliser.
  static app::app::DemoSong song_of(const app::demo::DemoIds& ids) {
    app::app::DemoSong song;
    song.vocal_track = ids.vox_track;
    song.vocal_clip = ids.vox_clip;
    song.device = app::app::DeviceRef{*ids.vox_track, *ids.vox_eq};
    return song;
  }
};

TEST_F(DemoScreen, HomeFixtureShowsTheHomeOfTheFixtureLibrary) {
  ASSERT_TRUE(engine_->command("project_new", {{"name", "Tidewater Motel"}}));
  auto app = start("home");
  EXPECT_TRUE(app::projects_ui::home_state(*app).show_home);
  EXPECT_TRUE(std::filesystem::exists(dir_ / ("tembrix-" + std::to_string(::getuid())) /
                                      ("tembrix-shots-" + std::to_string(::getpid())) / "Library" /
                                      "Glass Hours" / "project.json"));
  EXPECT_EQ(app->project->name, "Tidewater Motel");
}

// The library fixtures put the window into their screen: the home's row, search text and
// dialog slot, the files view, the overlay. One application per fixture, in one process (each
// shows its library under the display alias).
TEST_F(DemoScreen, LibraryFixturesOpenTheirScreens) {
  ASSERT_TRUE(engine_->command("project_new", {{"name", "Tidewater Motel"}}));
  using K = app::projects_ui::ProjectDialog::Kind;
  const std::string paper =
      (std::filesystem::canonical(dir_.path()) / ("tembrix-" + std::to_string(::getuid())) /
       ("tembrix-shots-" + std::to_string(::getpid())) / "Library" / "Paper Boats")
          .string();
  {
    auto app = start("trash");
    EXPECT_TRUE(app::projects_ui::home_state(*app).show_home);
    ASSERT_TRUE(app::projects_ui::home_state(*app).project_dialog.has_value());
    EXPECT_EQ(app::projects_ui::home_state(*app).project_dialog->kind, K::Trash);
    EXPECT_EQ(app::projects_ui::home_state(*app).project_dialog->path, paper);
    EXPECT_EQ(app::projects_ui::home_state(*app).project_dialog->name, "Paper Boats");
    EXPECT_EQ(app::projects_ui::home_state(*app).selected, paper);
    EXPECT_EQ(app::projects_ui::home_state(*app).project_dialog->size, library::dir_size(paper));
    EXPECT_GT(app::projects_ui::home_state(*app).project_dialog->size, 0u);
    EXPECT_TRUE(app::projects_ui::home_state(*app).stale);
    EXPECT_EQ(app::projects_ui::tilde_path(paper, app->shared_views.library_shown_as),
              "~/Music/Tembrix/Paper Boats");
  }
  {
    auto app = start("new-project");
    EXPECT_TRUE(app::projects_ui::home_state(*app).show_home);
    ASSERT_TRUE(app::projects_ui::home_state(*app).project_dialog.has_value());
    EXPECT_EQ(app::projects_ui::home_state(*app).project_dialog->kind, K::New);
    EXPECT_EQ(app::projects_ui::home_state(*app).project_dialog->name, "Harbour Lights");
    EXPECT_DOUBLE_EQ(app::projects_ui::home_state(*app).project_dialog->bpm, 92);
    EXPECT_EQ(app->project->name, "Tidewater Motel");
  }
  {
    auto app = start("unsaved");
    ASSERT_TRUE(app::projects_ui::home_state(*app).project_dialog.has_value());
    EXPECT_EQ(app::projects_ui::home_state(*app).project_dialog->kind, K::Unsaved);
    EXPECT_EQ(app::projects_ui::home_state(*app).project_dialog->step,
              app::projects_ui::PendingStep{});  // before quitting
    EXPECT_DOUBLE_EQ(app->project->bpm, 121);
    EXPECT_TRUE(library::project_dirty(*library::host_of(*engine_)));  // it stays unsaved
    EXPECT_FALSE(app::projects_ui::home_state(*app).show_home);
  }
  {
    // The session of an ended process is offered over the home; the open project is new.
    auto app = start("recovery");
    EXPECT_TRUE(app::projects_ui::home_state(*app).show_home);
    ASSERT_TRUE(app::projects_ui::home_state(*app).project_dialog.has_value());
    EXPECT_EQ(app::projects_ui::home_state(*app).project_dialog->kind, K::Recovery);
    ASSERT_TRUE(app::projects_ui::home_state(*app).project_dialog->reply.has_value());
    EXPECT_TRUE((*app::projects_ui::home_state(*app).project_dialog->reply)["autosave"].is_string())
        << app::projects_ui::home_state(*app).project_dialog->reply->dump();
    EXPECT_EQ(app::projects_ui::dialog_title(*app::projects_ui::home_state(*app).project_dialog, ""),
              "Tembrix didn't close properly");
    EXPECT_EQ(app::projects_ui::dialog_body(*app::projects_ui::home_state(*app).project_dialog, "")
                  .rfind("Restore the autosave of \u201cTidewater Motel\u201d from ", 0),
              0u)
        << app::projects_ui::dialog_body(*app::projects_ui::home_state(*app).project_dialog, "");
    EXPECT_TRUE(app->project->tracks.empty());
  }
  {
    auto app = start("files");
    EXPECT_TRUE(app->panels.files_open);
    EXPECT_FALSE(app::projects_ui::home_state(*app).show_home);
    EXPECT_FALSE(app::projects_ui::home_state(*app).project_dialog.has_value());
  }
}

TEST_F(DemoScreen, SmallLibraryScreens) {
  ASSERT_TRUE(engine_->command("project_new", {{"name", "Tidewater Motel"}}));
  {
    auto app = start("home-search");
    EXPECT_TRUE(app::projects_ui::home_state(*app).show_home);
    EXPECT_EQ(app::projects_ui::home_state(*app).search, "ti");
    EXPECT_EQ(app::projects_ui::home_state(*app).search, "ti");
  }
  {
    auto app = start("shortcuts");
    EXPECT_TRUE(app::shortcuts::overlay_state(*app).open);
    EXPECT_FALSE(app::projects_ui::home_state(*app).show_home);
  }
  {
    auto app = start("home-beat-wait");
    EXPECT_TRUE(app::projects_ui::home_state(*app).show_home);
    // The first sound is behind: a sound heard now is not the first.
    EXPECT_FALSE(
        app::app::note_frame_activity(app::app::FrameActivity{.sound_heard = true}, 5.0).first_sound);
  }
  {
    auto app = start("home-empty");
    EXPECT_TRUE(app::projects_ui::home_state(*app).show_home);
    EXPECT_TRUE(app->project->tracks.empty());
    EXPECT_FALSE(app::projects_ui::home_state(*app).project_dialog.has_value());
  }
}

TEST(FixturePrefill, NameAndTempoGoIntoTheDialog) {
  app::projects_ui::ProjectDialog dialog;
  dialog.kind = app::projects_ui::ProjectDialog::Kind::New;
  dialog.location = "/music";
  app::capture::prefill_new_project(dialog, {"Harbour Lights", 4, 1, 2, 92});
  EXPECT_EQ(dialog.name, "Harbour Lights");
  EXPECT_DOUBLE_EQ(dialog.bpm, 92);
  EXPECT_EQ(dialog.key, 4u);
  EXPECT_EQ(dialog.scale, 1u);
  EXPECT_EQ(dialog.template_index, 2u);
  EXPECT_EQ(dialog.location, "/music");
}

TEST_F(DemoScreen, BeatFixtureOpensTheNewBeatSelected) {
  auto app = start("beat");
  EXPECT_FALSE(app::projects_ui::home_state(*app).show_home);
  EXPECT_EQ(app->project->name, "First beat");
  ASSERT_EQ(app->project->tracks.size(), 1u);
  EXPECT_EQ(app->selection.selected_track, app->project->tracks[0].id);
  EXPECT_EQ(app->selection.selected_clip, app->project->tracks[0].clips.at(0).id);
  ASSERT_TRUE(app->status.has_value());
  EXPECT_EQ(app->status->text, "Your beat is ready: press Space to play it, click the grid to change it");
}

TEST_F(DemoScreen, APlainScreenshotKeepsTheProjectAndTheWindow) {
  auto app = start(nullptr);
  EXPECT_FALSE(app::projects_ui::home_state(*app).show_home);
  EXPECT_EQ(app->project->name, "Untitled");
}

// The demo's ids make the first selection: the vocal's verse clip and its equaliser.
TEST_F(DemoScreen, TheDemoSelectsItsVocalClipAndEqualiser) {
  auto ids = app::demo::build_demo_song(*engine_);
  ASSERT_TRUE(ids) << ids.error();
  const app::app::DemoSong song = song_of(*ids);
  app::main::Options options;
  options.demo = true;
  options.bench = 30;  // a capture run: no state files
  auto app = app::app::App::create(engine_, std::make_shared<app::shell::Context>(), options, song,
                                   app::capture::make_capture(options));
  EXPECT_EQ(app->selection.selected_track, ids->vox_track);
  EXPECT_EQ(app->selection.selected_clip, ids->vox_clip);
  EXPECT_EQ(app->selection.selected_device, song.device);
}

// notes-check on the demo's vocal: two note edits, then the report of the tune state after
// the edits, after one undo and after a second undo; the two redos bring the edits back, so
// the first line reads the clip's tune state as it is afterwards.
TEST_F(DemoScreen, NotesCheckReportsTheTuneAroundTwoUndos) {
  auto ids = app::demo::build_demo_song(*engine_);
  ASSERT_TRUE(ids) << ids.error();
  const std::size_t tracks = engine_->project().tracks.size();
  testing::internal::CaptureStdout();
  auto app = start_on_song(*ids, "notes-check");
  EXPECT_EQ(app->panels.lower_tab, app::layout::LowerTab::editor);
  drain(*app);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(app->reply_fns.empty());
  // "Note edits", or the edit's error while the engine has no note editing.
  ASSERT_TRUE(app->status.has_value());
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(out.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 3u) << out;
  const std::string tune = app::capture::clip_tune_value(*engine_, *ids->vox_clip);
  EXPECT_EQ(lines[0], "notes-check after edits: tune = " + tune);
  EXPECT_TRUE(lines[1].starts_with("notes-check after undo:  tune = ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("notes-check after 2nd undo: tune = ")) << lines[2];
  EXPECT_EQ(engine_->project().tracks.size(), tracks);
}

// notes on the demo's vocal: its sung notes, then each moved to the nearest note of the key
// through the notes editor, which says so in the status line.
TEST_F(DemoScreen, NotesMovesEverySungNoteToTheKey) {
  auto ids = app::demo::build_demo_song(*engine_);
  ASSERT_TRUE(ids) << ids.error();
  auto app = start_on_song(*ids, "notes");
  drain(*app);
  ASSERT_TRUE(app->reply_fns.empty());
  ASSERT_TRUE(app->status.has_value());
  EXPECT_TRUE(app->status->text.starts_with("Corrected: ")) << app->status->text;
  EXPECT_NE(app::capture::clip_tune_value(*engine_, *ids->vox_clip).find("\"pitch\""), std::string::npos);
}

// A no-audio screenshot records the run flags at the first frame with the sample device error.
TEST_F(DemoScreen, NoAudioScreenshotCarriesTheSampleDeviceError) {
  auto app = start("no-audio-banner");
  app::capture::fixture_first_frame(*app);
  EXPECT_TRUE(app::app::is_screenshot_run());
  EXPECT_EQ(app::app::audio_problem_override(), std::string(app::capture::k_sample_audio_problem));
}

// Each screen starts from no sharing choice, whatever an earlier screen of the same process
// chose; the privacy screens then open theirs.
TEST_F(DemoScreen, EachScreenStartsFromNoSharingChoice) {
  ASSERT_TRUE(engine_->command("project_new", {{"name", "Tidewater Motel"}}));
  struct Case {
    const char* select;
    bool sharing, notice, privacy;
  };
  const Case cases[] = {
      {"privacy-on", true, false, true},   {"home", false, false, false},   {"privacy-on", true, false, true},
      {"privacy-ask", false, true, false}, {"privacy", false, false, true}, {"trash", false, false, false},
  };
  for (const Case& c : cases) {
    auto app = start(c.select);
    const app::app::ConsentState state = app::app::consent();
    EXPECT_EQ(state.sharing, c.sharing) << c.select;
    EXPECT_EQ(state.show_notice, c.notice) << c.select;
    EXPECT_EQ(state.show_privacy, c.privacy) << c.select;
  }
}

// A screenshot of the Privacy dialog with sharing on still queues no usage events.
TEST_F(DemoScreen, ScreenshotWithSharingOnQueuesNoUsageEvents) {
  auto app = start("privacy-on");
  ASSERT_TRUE(app::app::consent().sharing);
  app::app::usage_state(app::app::lock_usage_state()).run_flags_set = false;  // a first frame again
  app::capture::fixture_first_frame(*app);
  const auto held = app::app::lock_usage_state();
  EXPECT_TRUE(app::app::usage_state(held).screenshot_run);
  EXPECT_FALSE(app::app::usage_state(held).events_allowed);
}

}  // namespace
