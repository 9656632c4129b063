// The application object against a real engine, without a window: commands sent from the
// interface reach the engine and come back as replies and in the next snapshot.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/edit_actions.h"
#include "app/app/export_window.h"
#include "app/app/layout/layout_record.h"
#include "app/app/menu_items.h"
#include "app/app/palette/choose.h"
#include "app/app/palette/palette_state.h"
#include "app/app/picker/picker_app.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/replies.h"
#include "app/app/studio/studio_app.h"
#include "app/app/ux/ux_state_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/peaks_cache.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/studio/studio_ui.h"
#include "app/features/transport/top_bar.h"
#include "app/kit/app/usage_state.h"
#include "app/kit/inspector/drag_value.h"
#include "engine/engine/engine.h"
#include "engine/platform/launch.h"
#include "engine/setup/engine_setup.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"
#include "ui/actions/actions.h"

namespace {

using Json = nlohmann::json;

// A 1600 x 900 window frame at `time`, `dt` after the one before.
app::shell::FrameInfo window_frame(double time, double dt) {
  app::shell::FrameInfo frame;
  frame.time = time;
  frame.dt = dt;
  frame.width = 1600;
  frame.height = 900;
  return frame;
}

class FrameLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = setup::new_engine(48000);
    ui_ = std::make_shared<app::shell::Context>();
    app::main::Options options;
    options.bench = 30;  // no state files are read or written
    app_ = app::app::App::create(engine_, ui_, options, {});
  }
  // A sound list asked for on a thread of its own (opening the palette does) is awaited, so
  // that no command still runs when the engine goes.
  void TearDown() override {
    (void)frames_until([&] { return !app_->shared_views.sounds.list_requested; });
  }

  // One 1600 x 900 window frame on a context of its own, `before` run inside it first: what the
  // frame asks for is what this frame asked for.
  template <class Before>
  std::optional<double> frame_due_in(test_app::HeadlessUi& headless, Before before) {
    auto context = std::make_shared<app::shell::Context>();
    app_->ui = context;
    headless.frame({}, [&](const app::views::Area&) {
      before();
      app_->update(window_frame(1, 1.0 / 60));
    });
    return context->repaint_due_in();
  }

  // Runs the reply and snapshot steps of frames until `done` holds (at most 5 s).
  template <class Pred>
  bool frames_until(Pred done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      app_->drain_replies();
      app_->swap_snapshot();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Chooses the palette's entry for the menu item `id`, found by searching `label`.
  bool choose_menu_entry(const std::string& label, const std::string& id) {
    app::palette::open_palette(*app_, label);
    app::app::AppViewIo io(*app_);
    for (const app::palette::PaletteEntry& e :
         app::palette::palette_actions(io.io(), app::palette::state(*app_)))
      if (e.target.kind == app::palette::PaletteTarget::Kind::menu && e.target.id == id) {
        app::palette::choose_entry(io.io(), app::palette::state(*app_), e);
        return true;
      }
    ADD_FAILURE() << "no palette entry for " << id;
    return false;
  }

  std::shared_ptr<engine::Engine> engine_;
  std::shared_ptr<app::shell::Context> ui_;
  std::unique_ptr<app::app::App> app_;
};

// The start-up options that set the window's parts: the track height clamped to 30..160 (a
// height that is not a number keeps 68), --lower 0 folds the lower panel at its 376 points,
// --assistant-settings opens the assistant on its settings page.
TEST(StartValues, TrackHeightLowerPanelInspectorAndAssistantFromTheOptions) {
  const struct {
    std::optional<float> track_h, lower;
    bool no_inspector, assistant_settings;
    float height, lower_height;
    bool collapsed, inspector, settings_page;
  } cases[] = {
      {std::nullopt, std::nullopt, false, false, 68, 376, false, true, false},
      {10.0f, 0.0f, false, false, 30, 376, true, true, false},
      {500.0f, 250.0f, true, true, 160, 250, false, false, true},
      {std::nanf(""), -5.0f, false, false, 68, 376, false, true, false},
  };
  const std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  for (const auto& c : cases) {
    app::main::Options options;
    options.bench = 10;  // no state files are read or written
    options.track_h = c.track_h;
    options.lower = c.lower;
    options.no_inspector = c.no_inspector;
    options.no_assistant = true;  // --assistant-settings opens it all the same
    options.assistant_settings = c.assistant_settings;
    const auto app = app::app::App::create(engine, std::make_shared<app::shell::Context>(), options, {});
    const std::string at = c.track_h ? std::to_string(*c.track_h) : "none";
    EXPECT_EQ(app->shared_views.arrange.track_height, c.height) << at;
    EXPECT_EQ(app->panels.lower_height, c.lower_height) << at;
    EXPECT_EQ(app->panels.lower_collapsed, c.collapsed) << at;
    EXPECT_EQ(app->panels.inspector_open, c.inspector) << at;
    EXPECT_EQ(app->panels.assistant_open, c.settings_page) << at;
    EXPECT_EQ(app::assistant::assistant_panel(app->view_table).record().open_settings, c.settings_page) << at;
  }
}

// A project whose stored layout has the assistant closed: --assistant-settings and the
// "assistant" scene open it all the same; another start keeps the stored layout.
TEST(StartValues, TheAssistantStartsOpenOverAStoredLayoutWhenAskedFor) {
  test_support::TempDir dir("tembrix-layout-assistant");
  const struct {
    bool assistant_settings;
    std::optional<std::string> select;
    bool open;
  } cases[] = {
      {true, std::nullopt, true},
      {false, "assistant", true},
      {false, "tempo", false},
      {false, std::nullopt, false},
  };
  const std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  for (const auto& c : cases) {
    app::main::Options options;
    options.bench = 10;  // no state files are read or written
    options.assistant_settings = c.assistant_settings;
    const auto app = app::app::App::create(engine, std::make_shared<app::shell::Context>(), options, {});
    app->startup.select = c.select;
    app::ux::UxState& kept = app::ux::state(*app);
    kept.ux_path = dir / "ux.json";
    kept.layouts = nlohmann::json{{"untitled", {{"assistant", false}}}};
    app::layout::layout_step(*app, false);
    EXPECT_EQ(app->panels.assistant_open, c.open) << c.select.value_or("--assistant-settings");
  }
}

TEST_F(FrameLoop, CommandsComeBackAsRepliesInOrderAndInTheNextSnapshot) {
  const std::uint64_t gen = app_->generation;
  std::vector<std::uint64_t> order;
  auto note = [&order](std::uint64_t id) {
    return [&order, id](app::app::App&, const commands::CmdResult& r) {
      EXPECT_TRUE(r) << r.error();
      order.push_back(id);
    };
  };
  const auto first = app::app::send_command(*app_, "project_set", {{"bpm", 97.0}}, note(1));
  const auto second =
      app::app::send_command(*app_, "track_add", {{"kind", "audio"}, {"name", "Late"}}, note(2));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_FALSE(app_->idle()) << "replies awaited";
  ASSERT_TRUE(frames_until([&] { return order.size() == 2 && app_->reply_fns.empty(); }));
  EXPECT_TRUE(app_->idle());
  // A field being typed in keeps the window busy until it closes.
  test_app::HeadlessUi headless(400, 300);
  char text[16] = "";
  const auto frame = [&](bool field) {
    headless.frame({}, [&](const app::views::Area&) {
      if (!field) return;
      if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##probe", text, sizeof text);
    });
  };
  frame(true);
  frame(true);
  EXPECT_FALSE(app_->idle()) << "a field open";
  frame(false);
  frame(false);
  EXPECT_TRUE(app_->idle());
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2}));
  ASSERT_TRUE(frames_until([&] { return !app_->project->tracks.empty(); }));
  EXPECT_DOUBLE_EQ(app_->project->bpm, 97.0);
  EXPECT_EQ(app_->project->tracks.back().name, "Late");
  EXPECT_GT(app_->generation, gen);
}

TEST_F(FrameLoop, ErrorsReachTheStatusLineAndRepliesWithoutCallbackAreDropped) {
  app::app::send_command(*app_, "no_such_command", Json::object());
  app::app::send_command(*app_, "project_set", {{"bpm", 101.0}}, nullptr);
  ASSERT_TRUE(frames_until([&] { return app_->reply_fns.empty(); }));
  ASSERT_TRUE(app_->status.has_value());
  EXPECT_TRUE(app_->status->error);
  EXPECT_NE(app_->status->text.find("no_such_command"), std::string::npos) << app_->status->text;
  // A threaded command replies through the same channel.
  bool threaded = false;
  app::app::send_command_threaded(
      *app_, "project_get", Json::object(),
      [&](app::app::App&, const commands::CmdResult& r) { threaded = static_cast<bool>(r); });
  ASSERT_TRUE(frames_until([&] { return threaded; }));
}

// The command thread on its own: requests run in the order sent, a failing one answers under
// its id and the next is still served; the thread ends once every request sender is gone. A
// one-shot thread whose reply channel has closed still runs its command and drops the reply.
TEST_F(FrameLoop, TheCommandThreadsServeInOrderThroughErrorsAndEndQuietly) {
  auto [request_tx, request_rx] = app::app::CommandChannel::make();
  auto [reply_tx, reply_rx] = app::app::ReplyChannel::make();
  auto context = std::make_shared<app::shell::Context>();
  std::optional<app::app::CommandChannel::Sender> requests(std::move(request_tx));
  std::thread edits(app::app::edits_thread_main, std::move(request_rx), reply_tx, engine_, context);
  ASSERT_TRUE(requests->send({"project_set", {{"bpm", 99.0}}, 11}));
  ASSERT_TRUE(requests->send({"no_such_command", Json::object(), 12}));
  ASSERT_TRUE(requests->send({"project_set", {{"bpm", 104.0}}, 13}));
  requests.reset();
  edits.join();
  std::vector<std::uint64_t> ids;
  while (std::optional<app::app::CommandReply> reply = reply_rx.try_recv()) {
    ids.push_back(reply->id);
    EXPECT_EQ(static_cast<bool>(reply->result), reply->id != 12) << reply->id;
    if (reply->id == 12 && !reply->result) {
      EXPECT_NE(reply->result.error().find("no_such_command"), std::string::npos) << reply->result.error();
    }
  }
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{11, 12, 13}));
  EXPECT_DOUBLE_EQ(engine_->project().bpm, 104.0);
  EXPECT_TRUE(context->repaint_due_in().has_value()) << "each reply wakes the window";

  { auto gone = std::move(reply_rx); }
  app::app::command_once_thread_main(reply_tx, "project_set", {{"bpm", 88.0}}, 14, engine_, context);
  EXPECT_DOUBLE_EQ(engine_->project().bpm, 88.0);
}

TEST_F(FrameLoop, AViewsSinkBringsRepliesBackToTheViewAndFailuresToTheStatusLine) {
  // A view object's record is made once, kept, read as defaults before that, and dropped.
  struct Counter {
    int replies = 0;
  };
  EXPECT_EQ(app_->view_states.find<Counter>(), nullptr);
  EXPECT_EQ(app_->view_states.read<Counter>().replies, 0);
  Counter& counter = app_->view_states.of<Counter>();
  EXPECT_EQ(&app_->view_states.of<Counter>(), &counter);

  app::app::AppSink sink(*app_);
  std::optional<commands::CmdResult> got;
  sink.send("project_set", {{"bpm", 97.0}}, [&](const commands::CmdResult& r) {
    ++app_->view_states.of<Counter>().replies;
    got = r;
  });
  sink.send_threaded("no_such_command", Json::object());
  ASSERT_TRUE(frames_until([&] { return app_->reply_fns.empty(); }));
  EXPECT_EQ(counter.replies, 1);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(app::app::snapshot_of(*app_).project.bpm, 97.0);
  ASSERT_TRUE(app_->status.has_value());
  EXPECT_TRUE(app_->status->error);
  EXPECT_NE(app_->status->text.find("no_such_command"), std::string::npos) << app_->status->text;

  app_->view_states.drop<Counter>();
  EXPECT_EQ(app_->view_states.find<Counter>(), nullptr);
}

// An idle window draws only the frames asked for: the projects home asks for the next one at
// the main window's idle pace, so a dialog a row menu opened, or the feedback form a command
// from outside opened, shows without waiting for the pointer to move.
TEST_F(FrameLoop, TheHomeAsksForItsNextFrameAtTheIdlePace) {
  test_app::HeadlessUi headless(1600, 900);
  // One frame on a context of its own: what it asks for is what this frame asked for.
  const auto idle_frame = [&] { return frame_due_in(headless, [] {}); };
  for (const bool home : {false, true}) {
    SCOPED_TRACE(home ? "home" : "main window");
    app::projects_ui::home_state(*app_).show_home = home;
    // The screen's first frames ask for its lists; their replies come back first.
    (void)idle_frame();
    ASSERT_TRUE(frames_until([&] { return app_->reply_fns.empty(); }));
    (void)idle_frame();
    const std::optional<double> due = idle_frame();
    ASSERT_TRUE(due.has_value());
    EXPECT_LE(*due, app_->repaint_delay() + 0.05);
  }
  app_->ui = ui_;
}

// A control holding a released value the project refused asks, through the window's frame, for
// the frame that ends the hold, sooner than the idle pace would come.
TEST_F(FrameLoop, AHeldDragValueAsksForTheFrameThatEndsIt) {
  namespace ip = app::inspector::panels;
  test_app::HeadlessUi headless(1600, 900);
  app::projects_ui::home_state(*app_).show_home = false;
  ASSERT_TRUE(frames_until([&] { return app_->reply_fns.empty(); }));
  const ip::DragMapping travel = [](double start, panels::Vec2 press, panels::Vec2 now, bool) {
    return start + (press.y - now.y);
  };
  const auto frame_due = [&](bool drag) {
    return frame_due_in(headless, [&] {
      if (!drag) return;
      // Dragged and released 0.4 s ago, the project still showing 0.
      const double now = ImGui::GetTime();
      ip::DragInput in;
      in.id = 4242;
      in.press = {50, 100};
      in.pointer = {50, 90};
      const std::pair<bool, double> steps[] = {{true, now - 0.5}, {true, now - 0.45}, {false, now - 0.4}};
      for (const auto& [held, at] : steps) {
        in.held = held;
        in.now = at;
        (void)ip::drag_value(in, app::inspector::units::k_raw, travel, -100, 100, 0);
      }
    });
  };
  (void)frame_due(false);
  const std::optional<double> idle = frame_due(false);
  ASSERT_TRUE(idle.has_value());
  ASSERT_GT(*idle, 0.2) << "the idle pace, nothing else asking";
  const std::optional<double> held = frame_due(true);
  ASSERT_TRUE(held.has_value());
  EXPECT_LT(*held, 0.11) << "the hold's end, 0.1 s away";
  app_->ui = ui_;
}

// The projects home asked for while Plugin Studio is open takes the window; the studio comes
// back when the home is left.
TEST_F(FrameLoop, TheProjectsHomeShowsOverAnOpenStudio) {
  test_app::HeadlessUi headless(1600, 900);
  app::studio_ui::studio_state(*app_).open = true;
  for (const bool home : {true, false}) {
    SCOPED_TRACE(home ? "home" : "studio");
    app::projects_ui::home_state(*app_).show_home = home;
    bool drew = home;
    headless.frame({},
                   [&](const app::views::Area& a) { drew = app::studio_ui::studio_screen(*app_, a.rect); });
    EXPECT_EQ(drew, !home);
  }
}

// A waveform request that failed is timed from the frame that drained its reply, whether or not
// a view asks for the asset in that frame; an older failure keeps its time.
TEST_F(FrameLoop, AFailedWaveformIsTimedByTheFrameThatDrainedIt) {
  app::arrange::PeaksCache& peaks = app_->shared_views.arrange.peaks;
  peaks.failed["gone"] = std::numeric_limits<double>::quiet_NaN();
  peaks.failed["older"] = 0.5;
  test_app::HeadlessUi headless(1600, 900);
  headless.frame({}, [&](const app::views::Area&) { app_->update(window_frame(7.25, 1.0 / 60)); });
  EXPECT_EQ(peaks.failed["gone"], 7.25);
  EXPECT_EQ(peaks.failed["older"], 0.5);
}

// Escape closes a drawn popup, whichever view opened it, at the end of the application's frame.
TEST_F(FrameLoop, EscapeClosesTheOpenPopup) {
  test_app::HeadlessUi headless(1600, 900);
  const auto frame_with = [&](bool open, bool escape) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = 256;
    io.KeysDown[256] = escape;
    bool shown = false;
    headless.frame({}, [&](const app::views::Area&) {
      app_->update(window_frame(1, 1.0 / 60));
      if (open) ImGui::OpenPopup("probe");
      if (ImGui::BeginPopup("probe")) {
        shown = true;
        ImGui::TextUnformatted("probe");
        ImGui::EndPopup();
      }
    });
    return shown;
  };
  (void)frame_with(true, false);
  EXPECT_TRUE(frame_with(false, false));
  (void)frame_with(false, true);
  EXPECT_FALSE(frame_with(false, false));
}

// With no sound and a control waiting for a controller, the no-sound banner and the MIDI learn
// strip both sit at the top centre: the strip is in front of the banner, drawn over it and
// taking the pointer, so its text and its Cancel are seen and reached.
TEST_F(FrameLoop, TheMidiLearnStripStandsInFrontOfTheNoSoundBanner) {
  const std::string bass = (*engine_->command("track_add", {{"kind", "audio"}, {"name", "Bass"}}))["id"];
  app_->swap_snapshot();
  ASSERT_TRUE(engine_->command("midi_learn", {{"on", true}, {"track", bass}, {"param", "volume"}}));
  app_->shared_views.learn.target = app::views::LearnShared::Target{bass, "", "volume", nullptr};
  app_->startup.bench.reset();  // a normal run: the banner is shown
  app::projects_ui::home_state(*app_).show_home = false;
  // The run's flags first (the first frame of a process would set them, clearing the sample).
  if (!app::app::run_flags_set()) app::app::record_run_flags(false, false);
  {
    const auto held = app::app::lock_usage_state();
    app::app::UsageRunState& s = app::app::usage_state(held);
    s.audio_override = true;  // a sample problem, whatever the machine's devices
    s.audio_problem = "The audio output could not be opened.";
  }
  test_app::HeadlessUi headless(1600, 900);
  const auto index_of = [](const char* name) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int i = 0; i < g.Windows.Size; ++i)
      if (g.Windows[i]->Active && std::string_view(g.Windows[i]->Name) == name) return i;
    return -1;
  };
  int banner = -1, strip = -1;
  std::string hovered;
  // The banner waits for the engine's first device report, which a busy machine may take a
  // while to send: frames run until both are drawn (at most 5 s), and a few more for the pointer.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int i = 0, shown = 0; shown < 4 && std::chrono::steady_clock::now() < until; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    headless.frame({{test_app::move(800, 73)}}, [&](const app::views::Area&) {
      app_->update(window_frame(1 + i * 0.1, 0.1));
      banner = index_of("no_sound_banner");
      strip = index_of("midi_learn_strip");
      const ImGuiWindow* h = ImGui::GetCurrentContext()->HoveredWindow;
      hovered = h != nullptr ? h->RootWindow->Name : "";
    });
    if (banner != -1 && strip != -1) ++shown;
  }
  {
    const auto held = app::app::lock_usage_state();
    app::app::usage_state(held).audio_override = false;
    app::app::usage_state(held).audio_problem.reset();
  }
  ASSERT_NE(banner, -1) << "no banner";
  ASSERT_NE(strip, -1) << "no strip";
  EXPECT_GT(strip, banner) << "the strip is drawn under the banner";
  EXPECT_EQ(hovered, "midi_learn_strip");
  ASSERT_TRUE(app_->shared_views.learn.target);
  ASSERT_TRUE(engine_->command("midi_learn", {{"on", false}}));
}

TEST_F(FrameLoop, SelectionFollowsTheSnapshot) {
  for (const char* name : {"One", "Two"})
    app::app::send_command(*app_, "track_add", {{"kind", "audio"}, {"name", name}});
  ASSERT_TRUE(frames_until([&] { return app_->reply_fns.empty() && app_->project->tracks.size() == 2; }));
  const std::string one = app_->project->tracks[0].id, two = app_->project->tracks[1].id;
  app::app::select_track(app_->selection, two);
  app::app::send_command(*app_, "track_remove", {{"track", two}});
  ASSERT_TRUE(frames_until([&] { return app_->project->tracks.size() == 1; }));
  EXPECT_EQ(app_->selection.selected_track, one);  // the removed track's place goes to the first track
  app::app::send_command(*app_, "track_remove", {{"track", one}});
  ASSERT_TRUE(frames_until([&] { return app_->project->tracks.empty(); }));
  EXPECT_FALSE(app_->selection.selected_track.has_value());
}

TEST_F(FrameLoop, AClipNotInTheSnapshotYetIsSelectedUntilTheRepair) {
  app::app::send_command(*app_, "track_add", {{"kind", "instrument"}, {"name", "Keys"}});
  ASSERT_TRUE(frames_until([&] { return app_->project->tracks.size() == 1; }));
  const std::string track = app_->project->tracks[0].id;
  app::app::select_track(app_->selection, track);
  app_->selection.selected_clips = {"other"};
  app::app::select_clip(app_->selection, *app_->project, "not-yet");
  EXPECT_EQ(app_->selection.selected_clip, std::optional<std::string>("not-yet"));
  EXPECT_EQ(app_->selection.selected_track, std::optional<std::string>(track));
  EXPECT_TRUE(app_->selection.selected_clips.empty());
  app::app::repair_selection(app_->selection, *app_->project);
  EXPECT_FALSE(app_->selection.selected_clip.has_value());  // it never came
}

TEST_F(FrameLoop, DeletingSeveralClipsIsOneUndoStep) {
  app::app::send_command(*app_, "track_add", {{"kind", "instrument"}, {"name", "Keys"}});
  ASSERT_TRUE(frames_until([&] { return app_->project->tracks.size() == 1; }));
  const std::string track = app_->project->tracks[0].id;
  for (double start : {0.0, 4.0, 8.0})
    ASSERT_TRUE(engine_->command("midi_clip_create", {{"track", track}, {"start", start}, {"length", 2.0}}));
  ASSERT_TRUE(frames_until([&] { return app_->project->tracks[0].clips.size() == 3; }));

  app::app::select_all(*app_);
  EXPECT_EQ(app::app::selected_clip_ids(*app_).size(), 3u);
  app_->frame_time = 12.3456;
  app::shortcuts::run_action(*app_, "delete");
  EXPECT_FALSE(app_->selection.selected_clip.has_value());
  ASSERT_TRUE(
      frames_until([&] { return app_->reply_fns.empty() && app_->project->tracks[0].clips.empty(); }));
  EXPECT_EQ(app::app::multi_gesture(12.3456), "multi-12345");

  app::shortcuts::run_action(*app_, "undo");
  ASSERT_TRUE(
      frames_until([&] { return app_->reply_fns.empty() && app_->project->tracks[0].clips.size() == 3; }));
  EXPECT_EQ(app_->project->tracks[0].clips.size(), 3u);
}

TEST_F(FrameLoop, TwoSnapshotsBetweenFramesCountOnce) {
  const std::uint64_t gen = app_->generation;
  ASSERT_TRUE(engine_->command("project_set", {{"bpm", 90.0}}));
  ASSERT_TRUE(engine_->command("project_set", {{"bpm", 91.0}}));
  app_->swap_snapshot();
  EXPECT_EQ(app_->generation, gen + 1);
  EXPECT_DOUBLE_EQ(app_->project->bpm, 91.0);
  app_->swap_snapshot();  // nothing new
  EXPECT_EQ(app_->generation, gen + 1);
}

}  // namespace

namespace {

// A chord through the shortcut matcher, then the dispatcher, as the frame loop runs them.
void press_chord(app::app::App& app, app::shortcuts::KeyPress key) {
  std::vector<app::shortcuts::KeyPress> presses = {key};
  for (std::string_view id :
       app::shortcuts::match_shortcuts(presses, app::shortcuts::shortcut_list(), false, false))
    EXPECT_TRUE(app::shortcuts::run_action(app, id)) << id;
}

TEST_F(FrameLoop, KeyBindingsRunTheirActions) {
  press_chord(*app_, {'T', true});  // Ctrl+T: a new audio track
  ASSERT_TRUE(frames_until([&] { return app_->project->tracks.size() == 1; }));
  EXPECT_EQ(app_->project->tracks[0].kind, model::TrackKind::audio);
  press_chord(*app_, {'B', true, false, true});  // Ctrl+Alt+B: a bus
  ASSERT_TRUE(frames_until([&] { return app_->project->tracks.size() == 2; }));
  // Track selection steps stop at the ends; M mutes the selected track.
  press_chord(*app_, {265});  // up
  EXPECT_EQ(app_->selection.selected_track, app_->project->tracks[0].id);
  press_chord(*app_, {264});
  press_chord(*app_, {264});
  EXPECT_EQ(app_->selection.selected_track, app_->project->tracks[1].id);
  press_chord(*app_, {'M'});
  ASSERT_TRUE(frames_until([&] { return app_->project->tracks[1].mute; }));
  // Ctrl+2 shows the editor; again folds the lower zone; a third time unfolds it.
  press_chord(*app_, {'2', true});
  EXPECT_FALSE(app_->panels.lower_collapsed);
  press_chord(*app_, {'2', true});
  EXPECT_TRUE(app_->panels.lower_collapsed);
  press_chord(*app_, {'2', true});
  EXPECT_FALSE(app_->panels.lower_collapsed);
  // Row height stays within 30..160.
  for (int i = 0; i < 20; ++i) press_chord(*app_, {264, true});
  EXPECT_EQ(app_->shared_views.arrange.track_height, 160.0f);
  for (int i = 0; i < 20; ++i) press_chord(*app_, {265, true});
  EXPECT_EQ(app_->shared_views.arrange.track_height, 30.0f);
  // Preconditions answer plainly and send nothing.
  app_->selection = {};
  app::shortcuts::run_action(*app_, "loop_selection");
  ASSERT_TRUE(app_->status.has_value());
  EXPECT_EQ(app_->status->text, "Select a clip to loop it.");
  EXPECT_FALSE(app_->status->error);
  EXPECT_FALSE(app::shortcuts::run_action(*app_, "no_such_action"));
}

// With no audio output open, Space names the window's Audio settings and opens them.
TEST_F(FrameLoop, PlayWithoutAnOutputOffersTheAudioSettings) {
  ASSERT_FALSE(app::app::audio_state(*app_).audio_open);
  EXPECT_TRUE(app::shortcuts::run_action(*app_, "play"));
  ASSERT_TRUE(frames_until([&] { return app_->status.has_value(); }));
  EXPECT_EQ(app_->status->text, "No audio output is open: choose one in the Audio settings.");
  EXPECT_TRUE(app_->status->error);
  EXPECT_TRUE(app::app::audio_state(*app_).audio_open);
}

// R with nothing armed says in the window's words how to arm a track (the header's R), not the
// port's text naming the command; the same when the engine answers so.
TEST_F(FrameLoop, RecordWithNothingArmedNamesTheHeadersArmButton) {
  const std::string said = app::transport::no_armed_track_text();
  EXPECT_TRUE(said.starts_with("Arm a track to record (R on its header), or press ")) << said;
  EXPECT_EQ(said.find("track_set"), std::string::npos);
  ASSERT_TRUE(engine_->command("track_add", {{"kind", "audio"}}));
  app_->swap_snapshot();
  EXPECT_TRUE(app::shortcuts::run_action(*app_, "record"));
  ASSERT_TRUE(frames_until([&] { return app_->status.has_value(); }));
  EXPECT_EQ(app_->status->text, said);
  EXPECT_TRUE(app_->status->error);
  app_->status.reset();
  app::app::on_transport_reply(*app_,
                               util::fail("no track is armed — arm a track first (track_set armed=true)"));
  ASSERT_TRUE(app_->status.has_value());
  EXPECT_EQ(app_->status->text, said);
}

// Typing an effect's name offers to add it to the selected track; the assistant entry hands
// its words to the panel; the web site entry opens its address.
TEST_F(FrameLoop, PaletteEntriesDoWhatTheySay) {
  const Json bass = *engine_->command("track_add", {{"kind", "audio"}, {"name", "Bass DI"}});
  app_->swap_snapshot();
  app::app::select_track(app_->selection, bass["id"].get<std::string>());
  app::palette::open_palette(*app_, "reverb");  // asks for the sound list
  ASSERT_TRUE(frames_until([&] { return app_->shared_views.sounds.entries.has_value(); }));
  auto entries = app::palette::palette_actions(app::app::AppViewIo(*app_).io(), app::palette::state(*app_));
  const auto add = std::find_if(entries.begin(), entries.end(), [](const app::palette::PaletteEntry& e) {
    return e.target.kind == app::palette::PaletteTarget::Kind::sound && e.label.starts_with("Add ");
  });
  ASSERT_NE(add, entries.end());
  app::palette::choose_entry(app::app::AppViewIo(*app_).io(), app::palette::state(*app_), *add);
  ASSERT_TRUE(frames_until([&] { return !app_->project->tracks[0].chain.empty(); }));
  ASSERT_TRUE(
      frames_until([&] { return app_->status && app_->status->text.find("Bass DI") != std::string::npos; }));

  app::palette::open_palette(*app_, "make the bass warmer");
  entries = app::palette::palette_actions(app::app::AppViewIo(*app_).io(), app::palette::state(*app_));
  ASSERT_FALSE(entries.empty());
  ASSERT_EQ(entries.front().target.kind, app::palette::PaletteTarget::Kind::ask);
  app_->panels.assistant_open = false;
  app::palette::choose_entry(app::app::AppViewIo(*app_).io(), app::palette::state(*app_), entries.front());
  // The panel opens with the words, which it sends (or keeps) when it draws next.
  EXPECT_TRUE(app_->panels.assistant_open);
  EXPECT_EQ(app::assistant::assistant_panel(app_->view_table).record().queued_request,
            "make the bass warmer");

  // The web site's entry opens the address setting (nothing starts in a test run).
  platform::set_desktop_launch(false);
  ::setenv("TEMBRIX_WEBSITE_URL", "https://example.test/tembrix/", 1);
  ASSERT_TRUE(choose_menu_entry("Tembrix Website", "website"));
  ::unsetenv("TEMBRIX_WEBSITE_URL");
  platform::set_desktop_launch(true);
  ASSERT_TRUE(app_->status.has_value());
  EXPECT_EQ(app_->status->text, "Opened https://example.test/tembrix/ in your browser.");
}

// The Edit menu's Cut, Copy and Paste (from the palette or their keys) and Duplicate on clips:
// each one undo step; pasted and duplicated clips keep their times and tracks relative to
// each other and are selected, so Duplicate pressed again makes a run.
TEST_F(FrameLoop, ClipsAreCutCopiedPastedAndDuplicated) {
  const std::string k1 = (*engine_->command("track_add", {{"kind", "instrument"}, {"name", "K1"}}))["id"];
  const std::string k2 = (*engine_->command("track_add", {{"kind", "instrument"}, {"name", "K2"}}))["id"];
  const std::string vox = (*engine_->command("track_add", {{"kind", "audio"}, {"name", "Vox"}}))["id"];
  const Json note = {{{"pitch", 60}, {"start", 0}, {"length", 1}}};
  const std::string c1 = (*engine_->command(
      "midi_clip_create", {{"track", k1}, {"start", 0}, {"length", 2}, {"notes", note}}))["id"];
  const std::string c2 =
      (*engine_->command("midi_clip_create", {{"track", k2}, {"start", 1}, {"length", 1}}))["id"];
  app_->swap_snapshot();
  const auto clips_of = [&](const std::string& track) {
    std::vector<double> starts;
    for (const model::Clip& c : app_->project->track(track)->clips) starts.push_back(c.start);
    std::sort(starts.begin(), starts.end());
    return starts;
  };
  const auto undo_depth = [&] { return engine_->lock_state()->undo.size(); };

  // Copy both from the palette; paste at 8 s from K1 down.
  app::app::select_clip(app_->selection, *app_->project, c1);
  app_->selection.selected_clips = {c2};
  ASSERT_TRUE(choose_menu_entry("Copy", "copy"));
  EXPECT_EQ(app_->status->text, "Copied 2 clips.");
  app_->transport.position = 8;
  app::app::select_track(app_->selection, k1);
  const std::size_t before = undo_depth();
  ASSERT_TRUE(choose_menu_entry("Paste", "paste"));
  ASSERT_TRUE(frames_until([&] { return clips_of(k2).size() == 2 && app_->reply_fns.empty(); }));
  EXPECT_EQ(clips_of(k1), (std::vector<double>{0, 8}));
  EXPECT_EQ(clips_of(k2), (std::vector<double>{1, 9}));
  EXPECT_EQ(undo_depth(), before + 1) << "one undo step";
  ASSERT_TRUE(app_->selection.selected_clip.has_value());
  EXPECT_EQ(app_->selection.selected_clips.size(), 1u) << "the pasted clips are selected";
  EXPECT_NE(*app_->selection.selected_clip, c1);
  EXPECT_EQ(app_->project->track(k1)->clips.back().notes.size(), 1u);

  // Pasting past the last track, or onto a track of the other kind, sends nothing.
  app::app::select_track(app_->selection, vox);
  app::app::run_menu_item(*app_, "paste");
  EXPECT_EQ(app_->status->text,
            "The copied clips span more tracks than there are from the selected one down.");
  app::app::select_track(app_->selection, k2);
  app::app::run_menu_item(*app_, "paste");
  EXPECT_EQ(app_->status->text, "MIDI clips paste onto instrument tracks: select an instrument track.");
  EXPECT_TRUE(app_->reply_fns.empty());

  // Cut takes the clip away (one step); its copy pastes back after it is gone.
  app::app::select_clip(app_->selection, *app_->project, c1);
  app::app::run_menu_item(*app_, "cut");
  ASSERT_TRUE(
      frames_until([&] { return clips_of(k1) == std::vector<double>{8} && app_->reply_fns.empty(); }));
  app_->transport.position = 4;
  app::app::select_track(app_->selection, k2);
  app::app::run_menu_item(*app_, "paste");
  ASSERT_TRUE(frames_until([&] { return clips_of(k2).size() == 3 && app_->reply_fns.empty(); }));
  EXPECT_EQ(clips_of(k2), (std::vector<double>{1, 4, 9}));

  // Duplicate three times: a run of copies, each after the last.
  app::app::select_clip(app_->selection, *app_->project, c2);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(app::shortcuts::run_action(*app_, "duplicate"));
    ASSERT_TRUE(frames_until([&] { return app_->reply_fns.empty(); }));
  }
  EXPECT_EQ(clips_of(k2), (std::vector<double>{1, 2, 3, 4, 4, 9}));

  // A paste over a clip of the track lies on top: the clip under it is trimmed, and the status
  // line says so.
  app_->transport.position = 9.5;
  app::app::select_track(app_->selection, k2);
  app::app::run_menu_item(*app_, "paste");
  std::string over;  // the clip at 9 s, under the paste from 9.5 s
  for (const model::Clip& c : app_->project->track(k2)->clips)
    if (c.start == 9) over = c.name;
  ASSERT_TRUE(frames_until([&] { return clips_of(k2).size() == 7 && app_->reply_fns.empty(); }));
  EXPECT_EQ(app_->status->text,
            "The pasted clip lies on top: \u201c" + over + "\u201d is trimmed. Ctrl+Z takes the paste back.");
  for (const model::Clip& c : app_->project->track(k2)->clips)
    if (c.start == 9) {
      EXPECT_NEAR(c.length, 0.5, 1e-9) << "cut back to where the paste begins";
    }
}

// The same on the piano roll's selected notes: copy, paste at the playhead, duplicate after
// themselves, cut; each selects what it made.
TEST_F(FrameLoop, NotesAreCopiedPastedDuplicatedAndCut) {
  ASSERT_TRUE(engine_->command("project_set", {{"bpm", 120.0}}));
  const std::string k = (*engine_->command("track_add", {{"kind", "instrument"}, {"name", "Keys"}}))["id"];
  const Json notes = {{{"pitch", 60}, {"start", 0.5}, {"length", 1}},
                      {{"pitch", 64}, {"start", 1}, {"length", 0.5}},
                      {{"pitch", 67}, {"start", 3}, {"length", 1}}};
  const std::string c = (*engine_->command(
      "midi_clip_create", {{"track", k}, {"start", 2}, {"length", 4}, {"notes", notes}}))["id"];
  app_->swap_snapshot();
  app::app::select_clip(app_->selection, *app_->project, c);
  app_->panels.lower_tab = app::layout::LowerTab::editor;
  app_->panels.lower_collapsed = false;
  app_->selection.notes_focus = true;
  app_->selection.selected_notes = {0, 1};
  const auto clip_notes = [&] { return app_->project->track(k)->clips.at(0).notes; };
  const auto settled = [&](std::size_t n) {
    return frames_until([&] { return clip_notes().size() == n && app_->reply_fns.empty(); });
  };
  app::app::run_menu_item(*app_, "copy");
  EXPECT_EQ(app_->status->text, "Copied 2 notes.");
  app_->transport.position = 3;  // beat 2 of the clip at 120 bpm
  app::app::run_menu_item(*app_, "paste");
  ASSERT_TRUE(settled(5));
  EXPECT_DOUBLE_EQ(clip_notes()[3].start, 2.0);
  EXPECT_DOUBLE_EQ(clip_notes()[4].start, 2.5);
  EXPECT_EQ(clip_notes()[4].pitch, 64);
  EXPECT_EQ(app_->selection.selected_notes, (std::vector<std::size_t>{3, 4}));
  // Duplicate: the pasted pair again right after itself (they span a beat).
  ASSERT_TRUE(app::shortcuts::run_action(*app_, "duplicate"));
  ASSERT_TRUE(settled(7));
  EXPECT_DOUBLE_EQ(clip_notes()[5].start, 3.0);
  EXPECT_DOUBLE_EQ(clip_notes()[6].start, 3.5);
  EXPECT_EQ(app_->selection.selected_notes, (std::vector<std::size_t>{5, 6}));
  EXPECT_EQ(app_->project->track(k)->clips.size(), 1u) << "no clip was duplicated";
  // Cut takes the selected notes out.
  app::app::run_menu_item(*app_, "cut");
  ASSERT_TRUE(settled(5));
  EXPECT_TRUE(app_->selection.selected_notes.empty());
  EXPECT_EQ(clip_notes().back().pitch, 64);
  EXPECT_DOUBLE_EQ(clip_notes().back().start, 2.5);
  // A paste at a playhead past the clip's end (6 s) would put notes outside it, never heard:
  // it is refused with a sentence and nothing is sent.
  app_->transport.position = 6.5;
  app::app::run_menu_item(*app_, "paste");
  EXPECT_EQ(app_->status->text,
            "The notes would land after the end of the clip: move the playhead into the clip, or lengthen "
            "the clip first.");
  EXPECT_TRUE(app_->reply_fns.empty());
  EXPECT_EQ(clip_notes().size(), 5u);
}

TEST_F(FrameLoop, ThePaletteOpensChoosesAndRefusesDimmedRows) {
  press_chord(*app_, {'K', true});
  EXPECT_TRUE(app::palette::state(*app_).open);
  EXPECT_TRUE(app::palette::state(*app_).query.empty());
  // Return on a dimmed row names what is missing and runs nothing.
  app::palette::state(*app_).query = "mute clip";
  auto entries = app::palette::palette_actions(app::app::AppViewIo(*app_).io(), app::palette::state(*app_));
  ASSERT_FALSE(entries.empty());
  ASSERT_TRUE(entries[0].reason.has_value());
  app::palette::palette_key(app::app::AppViewIo(*app_).io(), app::palette::state(*app_),
                            app::palette::PaletteKey::enter);
  EXPECT_FALSE(app::palette::state(*app_).open);
  ASSERT_TRUE(app_->status.has_value());
  EXPECT_EQ(app_->status->text, "Mute Clip: select a clip first.");
  // ↑ on the first row stays; Return on an available row runs it.
  app::palette::open_palette(*app_, "new audio track");
  app::palette::palette_key(app::app::AppViewIo(*app_).io(), app::palette::state(*app_),
                            app::palette::PaletteKey::up);
  EXPECT_EQ(app::palette::state(*app_).highlight, 0u);
  app::palette::palette_key(app::app::AppViewIo(*app_).io(), app::palette::state(*app_),
                            app::palette::PaletteKey::enter);
  EXPECT_FALSE(app::palette::state(*app_).open);
  ASSERT_TRUE(frames_until([&] { return app_->project->tracks.size() == 1; }));
  // A track entry selects the track and scrolls the rows to it; Esc closes without running anything.
  app::palette::open_palette(*app_, app_->project->tracks[0].name);
  entries = app::palette::palette_actions(app::app::AppViewIo(*app_).io(), app::palette::state(*app_));
  const auto track = std::find_if(entries.begin(), entries.end(), [](const app::palette::PaletteEntry& e) {
    return e.target.kind == app::palette::PaletteTarget::Kind::track;
  });
  ASSERT_NE(track, entries.end());
  app_->selection = {};
  app_->shared_views.arrange.vscroll = 300;
  app::palette::choose_entry(app::app::AppViewIo(*app_).io(), app::palette::state(*app_), *track);
  EXPECT_EQ(app_->selection.selected_track, app_->project->tracks[0].id);
  EXPECT_EQ(app_->shared_views.arrange.vscroll, 0.0f);  // the first track's row is scrolled into view
  app::palette::open_palette(*app_, "xyzzy");
  app::palette::palette_key(app::app::AppViewIo(*app_).io(), app::palette::state(*app_),
                            app::palette::PaletteKey::close);
  EXPECT_FALSE(app::palette::state(*app_).open);
  EXPECT_EQ(app_->project->tracks.size(), 1u);
}

}  // namespace

namespace {

commands::CmdResult ok(Json v) { return commands::CmdResult(std::move(v)); }
commands::CmdResult failed(std::string text) { return commands::error(std::move(text)); }

TEST_F(FrameLoop, DeviceListRepliesKeepTheirListsAndRefreshOnce) {
  EXPECT_FALSE(app::app::audio_state(*app_).device_lists_requested);  // asked for when first needed

  app::app::on_midi_devices(*app_, ok({{"inputs", {"Keys", 7, "Pads"}}}));
  EXPECT_EQ(app::app::audio_state(*app_).midi_inputs, (std::vector<std::string>{"Keys", "Pads"}));
  app::app::on_midi_devices(*app_, failed("no MIDI"));  // a failure changes nothing
  EXPECT_EQ(app::app::audio_state(*app_).midi_inputs.size(), 2u);
  app::app::on_midi_devices(*app_, ok({{"outputs", Json::array()}}));
  EXPECT_TRUE(app::app::audio_state(*app_).midi_inputs.empty());

  app::app::on_audio_devices(*app_, ok({{"outputs", {"Speakers"}}}));
  EXPECT_EQ(app::app::audio_state(*app_).audio_devices["outputs"][0], "Speakers");

  // Two audio-setup replies in one frame send one refresh; the failure reaches the status line.
  const std::size_t pending = app_->reply_fns.size();
  app::app::on_audio_setup_reply(*app_, failed("The device is busy"));
  app::app::on_audio_setup_reply(*app_, ok(Json::object()));
  EXPECT_TRUE(app::app::audio_state(*app_).device_lists_requested);
  EXPECT_EQ(app_->reply_fns.size(), pending + 2);
  ASSERT_TRUE(app_->status.has_value());
  EXPECT_TRUE(app_->status->error);
  EXPECT_EQ(app_->status->text, "The device is busy");

  // A failed list reply still clears the request and keeps the old list.
  app::app::on_audio_devices(*app_, failed("no audio"));
  EXPECT_FALSE(app::app::audio_state(*app_).device_lists_requested);
  EXPECT_EQ(app::app::audio_state(*app_).audio_devices["outputs"][0], "Speakers");
  ASSERT_TRUE(frames_until([&] { return app_->reply_fns.empty(); }));
}

// A new audio set-up (chosen in the audio settings, or the retry of the output) may bring
// another rate: the clips' waveforms are asked for afresh.
TEST_F(FrameLoop, AnAudioSetUpForgetsTheClipWaveforms) {
  app::arrange::PeaksCache& peaks = app_->shared_views.arrange.peaks;
  const auto fill = [&] {
    peaks.ready["a1"] = std::make_shared<const app::arrange::Peaks>();
    peaks.pending.insert("a2");
  };
  fill();
  app::app::AppRequestSink(*app_).audio_setup("audio_configure", {{"driver", "no-such-driver"}});
  EXPECT_TRUE(peaks.ready.empty() && peaks.pending.empty());
  fill();
  app::audio_settings::on_retry_reply(*app_, failed("The device is busy"));
  EXPECT_TRUE(peaks.ready.empty() && peaks.pending.empty());
  ASSERT_TRUE(frames_until([&] { return app_->reply_fns.empty(); }));
}

TEST_F(FrameLoop, KitLoadsSaveOnlySavedProjectsAndAddedDevicesAreSelected) {
  // A project never saved: the status line speaks, nothing is sent.
  app::app::on_kit_loaded(*app_, ok(Json::object()));
  EXPECT_TRUE(app_->reply_fns.empty());
  ASSERT_TRUE(app_->status.has_value());
  EXPECT_EQ(app_->status->text, "The drum kit is in: your beat plays it now");
  EXPECT_FALSE(app_->status->error);
  app_->status.reset();
  app::app::on_kit_loaded(*app_, failed("bad kit"));
  EXPECT_FALSE(app_->status.has_value());
  // A saved project is saved again at once, so the kit is in it.
  test_support::TempDir dir("tembrix-kit-save");
  ASSERT_TRUE(engine_->command("project_save", {{"path", (dir.path() / "Beat").string()}}));
  ASSERT_TRUE(frames_until([&] { return app_->project->path.has_value(); }));
  app::app::on_kit_loaded(*app_, ok(Json::object()));
  EXPECT_EQ(app_->reply_fns.size(), 1u);
  ASSERT_TRUE(frames_until([&] { return app_->reply_fns.empty(); }));
  EXPECT_EQ(app_->status->text, "The drum kit is in: your beat plays it now");
  EXPECT_FALSE(app_->status->error);

  // The added device is selected and the inspector opens; a reply without "id" selects nothing.
  app_->panels.inspector_open = false;
  app::app::select_added_device("t1")(*app_, ok({{"name", "Echo"}}));
  EXPECT_FALSE(app_->selection.selected_device.has_value());
  app::app::select_added_device("t1")(*app_, failed("no such track"));
  EXPECT_FALSE(app_->selection.selected_device.has_value());
  app::app::select_added_device("t1")(*app_, ok({{"id", "d9"}}));
  ASSERT_TRUE(app_->selection.selected_device.has_value());
  EXPECT_EQ(*app_->selection.selected_device, (app::app::DeviceRef{"t1", "d9"}));
  EXPECT_EQ(app_->selection.selected_track, "t1");
  EXPECT_TRUE(app_->panels.inspector_open);

  // The chain row's "+ Chords" puts Current on the track with current_set, whose answer names
  // the device under "plugin": the picker's reply selects it; a refusal reaches the status line.
  const std::string keys =
      (*engine_->command("track_add", {{"kind", "instrument"}, {"name", "Chords"}}))["id"];
  const commands::CmdResult put = engine_->command("current_set", {{"track", keys}});
  ASSERT_TRUE(put) << put.error();
  app_->selection.selected_device.reset();
  app::picker::select_added_device(keys)(*app_, put);
  ASSERT_TRUE(app_->selection.selected_device.has_value());
  EXPECT_EQ(*app_->selection.selected_device,
            (app::app::DeviceRef{keys, (*put)["plugin"].get<std::string>()}));
  app_->selection.selected_device.reset();
  app_->status.reset();
  app::picker::select_added_device(keys)(*app_, failed("Current needs an instrument track"));
  EXPECT_FALSE(app_->selection.selected_device.has_value());
  ASSERT_TRUE(app_->status.has_value());
  EXPECT_EQ(app_->status->text, "Current needs an instrument track");
  EXPECT_TRUE(app_->status->error);

  // An export reply ends the busy state; its failure is kept for the dialog.
  app::export_ui::ExportDialog& dialog = app::export_ui::dialog_of(*app_);
  dialog.waiting = true;
  app::export_ui::on_export_reply(dialog, ok({{"path", "/tmp/x.wav"}}));
  EXPECT_FALSE(dialog.waiting);
  EXPECT_FALSE(dialog.start_error.has_value());
  dialog.waiting = true;
  app::export_ui::on_export_reply(dialog, failed("The disk is full"));
  EXPECT_FALSE(dialog.waiting);
  EXPECT_EQ(dialog.start_error, "The disk is full");
}

}  // namespace
