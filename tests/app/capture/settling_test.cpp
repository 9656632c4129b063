// What a screenshot run waits for (the settling tests), the scripted export of a start-up run,
// the analysis key of a clip, and the window's close request with and without unsaved changes.
#include "program/capture/settling.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "app/app/app.h"
#include "app/app/arrange/video_lane_app.h"
#include "app/app/assistant/assistant_app.h"
#include "app/app/export_window.h"
#include "app/app/palette/palette_state.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/shortcuts/overlay_window.h"
#include "app/features/arrange/arrangement_view.h"
#include "app/features/editors/vocal_notes.h"
#include "engine/engine/engine.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "engine/setup/engine_setup.h"
#include "program/capture/capture_run.h"
#include "program/capture/export_fixture.h"
#include "program/capture/fixture_words.h"
#include "program/capture/scripted_input.h"
#include "tests/app/headless_ui.h"
#include "tests/engine/platform/test_env.h"
#include "tests/support/temp_dir.h"
#include "ui/view_calc/tune_payload.h"

namespace {

using Json = nlohmann::json;

// The capture of a screenshot run, as the program's capture mode makes it.
std::unique_ptr<app::app::CaptureRun> settling_shot_run() {
  app::main::Options options;
  options.screenshot = "shot.png";
  return app::capture::make_capture(options);
}

// With nothing outstanding the picture is asked for once 45 frames are drawn, after the step a
// fixture left; outstanding waveform peaks hold it, however long the frames run.
TEST(ScreenshotSettling, ThePictureWaitsForFrame45AndAFixturesStep) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  app.capture = settling_shot_run();
  app::capture::ScreenshotRun& run = *app::capture::capture_of(app)->shot;
  std::uint32_t stepped_at = 0;
  run.shot_step = [&](app::app::App&) { stepped_at = run.shot_frames; };
  const app::shell::FrameInfo frame{};
  for (std::uint32_t i = 1; i < app::capture::k_shot_least_frames; ++i) app.capture->frame_end(app, frame);
  EXPECT_FALSE(run.shot_requested) << "not before frame 45";
  EXPECT_EQ(stepped_at, 0u);
  app.capture->frame_end(app, frame);
  EXPECT_EQ(stepped_at, 45u) << "the fixture's step first";
  EXPECT_FALSE(run.shot_requested);
  app.capture->frame_end(app, frame);
  EXPECT_TRUE(run.shot_requested);

  app.capture = settling_shot_run();
  app::capture::ScreenshotRun& held = *app::capture::capture_of(app)->shot;
  app.shared_views.arrange.peaks.pending.insert("ast_waits");
  for (int i = 0; i < 50; ++i) app.capture->frame_end(app, frame);
  EXPECT_FALSE(held.shot_requested) << "peaks still asked for";
  app.shared_views.arrange.peaks.pending.clear();
  for (int i = 0; i < 2; ++i) app.capture->frame_end(app, frame);
  EXPECT_TRUE(held.shot_requested);
}

// The vocal notes editor holds the picture while it reads a short clip's notes, not a long
// clip's that waits to be asked for, and never when it is not the active editor.
TEST(ScreenshotSettling, VocalNotesHoldTheCaptureWhileTheyAreRead) {
  model::Clip short_clip = model::Clip::audio("Vox", "ast_1", 0, 30);
  short_clip.id = "clip_short";
  model::Clip long_clip = model::Clip::audio("Vox", "ast_1", 0, 90);
  long_clip.id = "clip_long";
  model::Clip midi;
  midi.kind = model::ClipKind::midi;
  using app::capture::vocal_analysis_pending;
  app::editors::VocalNotesState st;
  EXPECT_TRUE(vocal_analysis_pending(true, st, &short_clip)) << "not read yet";
  EXPECT_FALSE(vocal_analysis_pending(true, st, &long_clip)) << "a long clip is read when asked";
  EXPECT_FALSE(vocal_analysis_pending(false, st, &short_clip));
  EXPECT_FALSE(vocal_analysis_pending(true, st, &midi));
  EXPECT_FALSE(vocal_analysis_pending(true, st, nullptr));
  st.notes[short_clip.id].loaded_json = app::notes::tune_state_json(short_clip);
  EXPECT_FALSE(vocal_analysis_pending(true, st, &short_clip)) << "read for this key";
  model::Clip moved = short_clip;
  moved.start = 4;
  EXPECT_TRUE(vocal_analysis_pending(true, st, &moved)) << "moved since it was read";
  st.notes[long_clip.id].loaded_json = "old";
  EXPECT_FALSE(vocal_analysis_pending(true, st, &long_clip));
  st.notes[long_clip.id].wanted = true;
  EXPECT_TRUE(vocal_analysis_pending(true, st, &long_clip)) << "asked for";
  st.notes[long_clip.id].fetching = "old";
  EXPECT_TRUE(vocal_analysis_pending(true, st, &short_clip)) << "a reading runs";
  EXPECT_FALSE(vocal_analysis_pending(false, st, &short_clip));
}

// A run's later pictures: file, track, fx and command a line, separated by tabs; a line with
// fewer fields or no file is skipped, an empty command kept; no file, no steps.
TEST(ScreenshotSettling, LaterPicturesAreReadOneALine) {
  test_support::TempDir dir("tembrix-shot-steps");
  const std::filesystem::path steps = dir.path() / "steps";
  std::ofstream(steps) << "a.png\tKeys\tinstrument\ttrack_set_instrument {\"track\": \"Keys\"}\n"
                       << "short\tline\n\n"
                       << "\tmaster\tlimiter\tfx_add {}\n"
                       << "b.png\tmaster\tnone\t\n";
  using app::capture::ShotStep;
  EXPECT_EQ(
      app::capture::read_shot_steps(steps.c_str()),
      (std::vector<ShotStep>{{"a.png", "Keys", "instrument", R"(track_set_instrument {"track": "Keys"})"},
                             {"b.png", "master", "none", ""}}));
  EXPECT_TRUE(app::capture::read_shot_steps((dir.path() / "missing").c_str()).empty());
  EXPECT_TRUE(app::capture::read_shot_steps(nullptr).empty());
}

TEST(ScreenshotSettling, ExportWaitsForItsModeAndOutcome) {
  struct Case {
    std::optional<std::string> mode;
    bool in_flight;
    const char* status;
    bool settling;
  };
  const Case cases[] = {
      {std::nullopt, true, R"({"state":"running","progress":0.01})", false},  // no export run
      {"progress", false, R"({"state":"running","progress":0.12})", true},
      {"progress", false, R"({"state":"running","progress":0.13})", false},
      {"progress", true, R"({"state":"running","progress":0.5})", false},
      {"progress", false, R"({"state":"done","progress":1})", true},  // only a running export shows
      {"progress", false, R"({"state":"running"})", true},
      {"done", true, R"({"state":"done"})", true},  // the command has not replied yet
      {"done", false, R"({"state":"running","progress":0.9})", true},
      {"done", false, R"({"state":"done"})", false},
      {"done", false, R"({"state":"failed","error":"disk full"})", false},
      {"done", false, R"(null)", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::capture::export_settling(c.mode, c.in_flight, Json::parse(c.status)), c.settling)
        << c.mode.value_or("none") << " " << c.in_flight << " " << c.status;
}

TEST(ScreenshotSettling, TheScriptedExportWritesBelowTheTemporaryFolder) {
  const std::filesystem::path dir = app::capture::export_fixture_dir("/tmp/x", "My Song");
  EXPECT_EQ(dir.parent_path().parent_path(), std::filesystem::path("/tmp/x/tembrix-export-demo"));
  EXPECT_EQ(dir.filename(), "Exports");
  // The scripted export is the dialog's own command: its folder, the title tag, real time only
  // for "progress".
  const model::Project song = model::Project::new_("My Song", 48000.0);
  struct Case {
    const char* kind;
    const char* run_mode;
    const char* command;
  };
  const Case cases[] = {{"mix", "done", "export_mix"},
                        {"stems", "progress", "export_stems"},
                        {"delivery", "done", "export_targets"},
                        {"targets", "done", "export_targets"},
                        {"anything", "done", "export_mix"}};
  for (const Case& c : cases) {
    app::export_ui::ExportDialog dialog;
    dialog.tab = app::capture::export_fixture_tab(c.kind);
    app::capture::prepare_export_fixture(dialog, c.run_mode, dir, song.name);
    const auto [name, args] = app::export_ui::export_command(dialog, song);
    EXPECT_EQ(name, c.command) << c.kind;
    EXPECT_EQ(args["tags"]["title"], "My Song") << c.kind;
    EXPECT_EQ(args.contains("realtime"), std::string_view(c.run_mode) == "progress") << c.kind;
    EXPECT_EQ(dialog.run_mode, c.run_mode);
    if (name == "export_mix") {
      EXPECT_EQ(std::filesystem::path(args["path"].get<std::string>()).parent_path(), dir);
    }
    if (name == "export_stems") {
      EXPECT_EQ(args["dir"], (dir / "Stems").string());
    }
    if (name == "export_targets") {
      EXPECT_EQ(args["dir"], dir.string());
    }
  }
}

TEST(ScreenshotSettling, AnalysisKeyFollowsPlacementNotGain) {
  model::Clip a;
  a.asset = "as1";
  a.start = 2;
  a.length = 3.5;
  a.offset = 0.25;
  EXPECT_EQ(app::notes::tune_state_json(a), "as1|0.250000|3.500000|2.000000|null");
  model::Clip louder = a;
  louder.gain_db = -6;
  EXPECT_EQ(app::notes::tune_state_json(louder), app::notes::tune_state_json(a));
  model::Clip moved = a;
  moved.start = 2.5;
  EXPECT_NE(app::notes::tune_state_json(moved), app::notes::tune_state_json(a));
  model::Clip tuned = a;
  tuned.tune.emplace();
  const std::string key = app::notes::tune_state_json(tuned);
  EXPECT_EQ(key.rfind("as1|0.250000|3.500000|2.000000|{", 0), 0u) << key;
}

TEST(ScreenshotSettling, InsertFixturesVideoAndRepliesHoldTheCapture) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  EXPECT_FALSE(app::capture::screenshot_busy(app));

  // The insert fixtures hold a screenshot run for 20 input steps; other fixtures never do.
  EXPECT_TRUE(app::capture::is_insert_fixture("insert-menu"));
  EXPECT_TRUE(app::capture::is_insert_fixture("insert-copy-drag"));
  EXPECT_FALSE(app::capture::is_insert_fixture("insert"));
  app.startup.select = "insert-menu";
  EXPECT_FALSE(app::capture::insert_fixture_settling(app));  // not a screenshot run
  app.capture = settling_shot_run();
  app::capture::insert_fixture_steps() = 19;
  EXPECT_FALSE(app::capture::insert_fixture_settling(app));  // no tracks to script: nothing to wait for
  a.setup("track_add", {{"kind", "audio"}, {"name", "Lead Vox"}});
  a.setup("track_add", {{"kind", "audio"}, {"name", "BV 1"}});
  EXPECT_TRUE(app::capture::insert_fixture_settling(app));
  EXPECT_TRUE(app::capture::screenshot_busy(app));
  app::capture::insert_fixture_steps() = 20;
  EXPECT_FALSE(app::capture::insert_fixture_settling(app));
  app::capture::insert_fixture_steps() = 0;
  app::capture::capture_of(app)->shot->shot_requested = true;  // the picture is on its way
  EXPECT_FALSE(app::capture::insert_fixture_settling(app));
  app.capture.reset();
  app.startup.select.reset();

  // A filmstrip still loading holds the capture only while the project has a video.
  app::video_ui::Filmstrip& strip = app::video_ui::state(app).filmstrip;
  strip.times = {0.0, 1.0};
  EXPECT_FALSE(app::capture::video_settling(app));  // left over from a video that is gone
  auto with_video = std::make_shared<model::Project>(*app.project);
  with_video->video.emplace();
  with_video->video->path = "/nowhere/film.mp4";
  app.project = with_video;
  EXPECT_TRUE(app::capture::video_settling(app));
  strip.textures[0] = nullptr;
  strip.textures[1] = nullptr;
  EXPECT_FALSE(app::capture::video_settling(app));

  // A reply still out holds it too.
  app.reply_fns.emplace(999, [](app::app::App&, const commands::CmdResult&) {});
  EXPECT_TRUE(app::capture::screenshot_busy(app));
  app.reply_fns.clear();
}

TEST(ScreenshotSettling, AnAssistantConnectionCheckHoldsTheCapture) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  app::assistant::AssistantUi& view = app::assistant::assistant_panel(app.view_table).record();
  EXPECT_FALSE(app::capture::screenshot_busy(app));
  {
    std::lock_guard lock(view.chat->mutex);
    view.chat->connection_check_running = true;
  }
  EXPECT_TRUE(app::assistant::busy(app));
  EXPECT_TRUE(app::capture::screenshot_busy(app));
  {
    std::lock_guard lock(view.chat->mutex);
    view.chat->connection_check_running = false;
  }
  EXPECT_FALSE(app::assistant::busy(app));
  EXPECT_FALSE(app::capture::screenshot_busy(app));
}

TEST(ScriptedInserts, CopyDragAndMenuStepsFollowTheirScripts) {
  using Kind = app::shell::RawEvent::Kind;
  const panels::Rect source{100, 100, 140, 120}, target{300, 200, 340, 220};  // centres (120,110), (320,210)
  auto events = [&](const char* fixture, std::uint32_t step) {
    return app::capture::insert_script_step(fixture, step, source, target).events;
  };
  // The copy drag: the modifier first in every step, held from the press on, there at step 12.
  for (std::uint32_t step : {0u, 1u, 2u, 12u, 13u}) {
    const auto e = events("insert-copy-drag", step);
    ASSERT_EQ(e.size(), 2u) << step;
    EXPECT_EQ(e[0].kind, Kind::modifiers);
    EXPECT_EQ(e[0].mods, app::shell::k_mod_alt);
    EXPECT_EQ(e[1].kind, step == 0 ? Kind::pointer_move : Kind::button_down) << step;
  }
  EXPECT_FLOAT_EQ(events("insert-copy-drag", 1)[1].x, 120);
  EXPECT_FLOAT_EQ(events("insert-copy-drag", 2)[1].x, 120 + 206.0f / 11);
  for (std::uint32_t step : {12u, 30u}) {
    EXPECT_FLOAT_EQ(events("insert-copy-drag", step)[1].x, 326);
    EXPECT_FLOAT_EQ(events("insert-copy-drag", step)[1].y, 212);
  }
  // The menu: at the target, secondary press and release there, then over the menu.
  EXPECT_EQ(events("insert-menu", 0)[0].kind, Kind::pointer_move);
  EXPECT_EQ(events("insert-menu", 1)[0].kind, Kind::button_down);
  EXPECT_EQ(events("insert-menu", 1)[0].button, 1);
  EXPECT_EQ(events("insert-menu", 2)[0].kind, Kind::button_up);
  EXPECT_FLOAT_EQ(events("insert-menu", 5)[0].x, 320);
  EXPECT_FLOAT_EQ(events("insert-menu", 6)[0].x, 380);
  EXPECT_FLOAT_EQ(events("insert-menu", 9)[0].x, 380);
  EXPECT_TRUE(events("other", 0).empty());
}

TEST(ScriptedInserts, TheHookWaitsForTracksAndSlotsAndLeavesOtherRunsAlone) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  app::capture::insert_fixture_steps() = 0;
  app::shell::RawInput in;
  app.raw_input_hook(in);  // no fixture: untouched
  EXPECT_TRUE(in.events.empty());
  app.startup.select = "insert-copy-drag";
  app.capture = settling_shot_run();
  app.raw_input_hook(in);  // no tracks
  EXPECT_TRUE(in.events.empty());
  const std::string lead = a.setup("track_add", {{"kind", "audio"}, {"name", "Lead Vox"}})["id"];
  const std::string bv = a.setup("track_add", {{"kind", "audio"}, {"name", "BV 1"}})["id"];
  app.raw_input_hook(in);  // no slots registered yet
  EXPECT_TRUE(in.events.empty());
  EXPECT_EQ(app::capture::insert_fixture_steps().load(), 0u);
  auto& slots = test_app::arrangement_view(app).record().header_insert_drop_targets;
  slots.push_back({lead, 1, {100, 100, 140, 120}});
  slots.push_back({bv, 0, {300, 200, 340, 220}});
  app.raw_input_hook(in);
  ASSERT_EQ(in.events.size(), 2u);
  EXPECT_EQ(in.events[1].kind, app::shell::RawEvent::Kind::pointer_move);
  EXPECT_EQ(app::capture::insert_fixture_steps().load(), 1u);
  app::capture::capture_of(app)->shot->shot_requested = true;  // captured: the script stops
  in.events.clear();
  app.raw_input_hook(in);
  EXPECT_TRUE(in.events.empty());
  app::capture::insert_fixture_steps() = 0;
}

TEST(FixtureWords, PrepareTheDemoByCommandsAndPanelStates) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  std::vector<std::string> ids;
  for (const char* name : {"One", "Two", "Three", "Four", "Five"})
    ids.push_back(a.setup("track_add", {{"kind", "audio"}, {"name", name}})["id"]);
  test_support::TempDir dir{"tembrix-fixture-words"};
  std::vector<float> tone(48000 * 10, 0.1f);
  const std::span<const float> chans[] = {tone};
  ASSERT_TRUE(media::write_wav(dir.path() / "ten.wav", chans, 16, 48000).ok());
  a.setup("clip_import", {{"path", (dir.path() / "ten.wav").string()}, {"track", ids[1]}, {"start", 4}});
  ASSERT_EQ(app.project->tracks[1].clips.size(), 1u);
  const app::app::DemoSong demo;

  app::capture::apply_fixture_word(app, "meter", demo);
  EXPECT_GE(app.project->tempo.sigs.size(), 3u);
  app::capture::apply_fixture_word(app, "loop-drag", demo);
  EXPECT_TRUE(app.project->loop_enabled);
  EXPECT_LT(app.project->loop_start, app.project->loop_end);

  app::capture::apply_fixture_word(app, "tracks-multi", demo);
  EXPECT_EQ(app.selection.selected_tracks, (std::vector<std::string>{ids[1], ids[2], ids[3]}));
  EXPECT_EQ(app.selection.selected_track, ids[1]);

  // The close-up spans the longest clip of the first audio track that has clips.
  app::capture::apply_fixture_word(app, "cut-tool", demo);
  EXPECT_NEAR(app.shared_views.arrange.px_per_sec, 1200.0 / 10, 1e-6);
  EXPECT_NEAR(app.shared_views.arrange.view_start, 3, 1e-6);
  // The crossfade close-up splits the clip in its middle and fades across the cut.
  app::capture::apply_fixture_word(app, "crossfade", demo);
  EXPECT_EQ(app.project->tracks[1].clips.size(), 2u);
  EXPECT_TRUE(app.selection.selected_clip);

  app::capture::apply_fixture_word(app, "palette=kick", demo);
  EXPECT_TRUE(app::palette::state(app).open);
  EXPECT_EQ(app::palette::state(app).query, "kick");
  app::capture::apply_fixture_word(app, "shortcuts-overlay", demo);
  EXPECT_TRUE(app::shortcuts::overlay_state(app).open);
  // Low headers show their insert badges; the fullest chain's popup is held open.
  app::capture::apply_fixture_word(app, "hdr-fx-pop", demo);
  EXPECT_LT(app.shared_views.arrange.track_height, 66);
  EXPECT_TRUE(test_app::arrangement_view(app).record().chain_popup_scene);
  app::capture::apply_fixture_word(app, "no-such-word", demo);  // prepares nothing
}

class WindowClose : public ::testing::Test {
 protected:
  WindowClose() {
    env_.set("HOME", (dir_.path() / "home").c_str());
    env_.set("TEMBRIX_SETTINGS_DIR", (dir_.path() / "settings").c_str());
    env_.set("TEMBRIX_LIBRARY_DIR", (dir_.path() / "library").c_str());
    a_ = std::make_unique<test_app::RecordedApp>();
  }
  platform_test::EnvGuard env_;
  test_support::TempDir dir_{"tembrix-close"};
  std::unique_ptr<test_app::RecordedApp> a_;
};

TEST_F(WindowClose, UnsavedChangesAskBeforeTheWindowCloses) {
  app::app::App& app = *a_->app;
  a_->setup("project_new", {{"name", "Song"}, {"save", true}});
  // Saved and unchanged: the close goes ahead at once.
  app::app::close_request_step(app, false);
  EXPECT_FALSE(app.close_confirmed);
  app::app::close_request_step(app, true);
  EXPECT_TRUE(app.close_confirmed);
  EXPECT_FALSE(app::projects_ui::home_state(app).project_dialog);

  // Changed since the save: the prompt holds the quit and nothing closes.
  app.close_confirmed = false;
  a_->setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  app::app::close_request_step(app, true);
  EXPECT_FALSE(app.close_confirmed);
  ASSERT_TRUE(app::projects_ui::home_state(app).project_dialog);
  EXPECT_EQ(app::projects_ui::home_state(app).project_dialog->kind,
            app::projects_ui::ProjectDialog::Kind::Unsaved);
  ASSERT_TRUE(app::projects_ui::home_state(app).project_dialog->step);
  EXPECT_EQ(app::projects_ui::home_state(app).project_dialog->step->kind,
            app::projects_ui::PendingStep::Kind::Quit);
  EXPECT_TRUE(app.edited);
  // Asking again while the prompt is up keeps the one prompt.
  app::app::close_request_step(app, true);
  EXPECT_FALSE(app.close_confirmed);

  // Cancel keeps the window; Don't Save confirms the close.
  app::projects_ui::DialogInput cancel;
  cancel.keep = false;
  EXPECT_FALSE(
      app::projects_ui::resolve_dialog(app, *app::projects_ui::home_state(app).project_dialog, cancel));
  EXPECT_FALSE(app.close_confirmed);
  app::projects_ui::DialogInput dont_save;
  dont_save.other = true;
  (void)app::projects_ui::resolve_dialog(app, *app::projects_ui::home_state(app).project_dialog, dont_save);
  EXPECT_TRUE(app.close_confirmed);
}

TEST_F(WindowClose, ACaptureRunNeverAsks) {
  // A screenshot run on the demo: its project counts as saved once set up.
  app::main::Options options;
  options.screenshot = (dir_.path() / "shot.png").string();
  options.demo = true;
  auto engine = setup::new_engine(48000);
  (void)engine->command("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  auto app = app::app::App::create(engine, std::make_shared<app::shell::Context>(), options, {},
                                   app::capture::make_capture(options));
  app::app::close_request_step(*app, true);
  EXPECT_TRUE(app->close_confirmed);
  EXPECT_FALSE(app::projects_ui::home_state(*app).project_dialog);
}

}  // namespace
