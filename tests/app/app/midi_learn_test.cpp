// MIDI learn as a view object: it owns its state, draws from a snapshot and sends through a
// sink, without the application.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app/app.h"
#include "app/app/midi_strip.h"
#include "app/app/view_sink.h"
#include "app/kit/views/learn_ring.h"
#include "engine/engine/engine.h"
#include "engine/engine/midi_ctl.h"
#include "engine/midi_in/learn.h"
#include "engine/midi_route/route.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/selection.h"

namespace {

using Json = nlohmann::json;
using Target = app::app::MidiLearnUi::Target;

TEST(MidiLearnView, WaitsWhileLearningThenShowsWhatWasLearnedForAWhile) {
  test_app::HeadlessUi ui(1280, 800);
  model::Project project;
  model::Track keys;
  keys.id = "t1";
  keys.name = "Keys";
  project.tracks.push_back(keys);
  const app::app::Selection selection;
  const app::app::TransportStatus transport;
  app::app::MidiLearnUi learn;
  test_app::RecordingSink sink;
  std::optional<Target> target = Target{"t1", "", "volume"};
  std::optional<double> repaint;
  const auto frame = [&](double time, const commands::CmdResult& engine,
                         const app::shell::RawInput& input = {}) {
    ui.frame(input, [&](const app::views::Area&) {
      repaint = learn.step({project, selection, transport, time}, sink, engine, target, true);
    });
  };

  frame(0, Json{{"learning", true}, {"last", nullptr}});
  EXPECT_EQ(repaint, 0.12);  // the strip stays up while the engine learns
  EXPECT_TRUE(target);
  EXPECT_FALSE(learn.learned_line);

  const Json mapping = {{"track", "t1"}, {"param", "volume"}, {"cc", 7},
                        {"ch", 1},       {"min", 0.0},        {"max", 1.0}};
  frame(1, Json{{"learning", false}, {"last", mapping}});
  EXPECT_FALSE(target);  // learning ended: the inspector's armed control is let go
  ASSERT_TRUE(learn.learned_line);
  EXPECT_EQ(learn.learned_line->first.rfind("Learned: ", 0), 0u) << learn.learned_line->first;
  EXPECT_NE(learn.learned_line->first.find("Keys"), std::string::npos) << learn.learned_line->first;
  EXPECT_FALSE(learn.learn_last);

  // Escape is the views' to take: the note has no way to cancel it.
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = 256;
  using Raw = app::shell::RawEvent;
  frame(2, Json{}, {{Raw{Raw::Kind::key_down, 0, 0, 256, 0}}});
  frame(2.1, Json{}, {{Raw{Raw::Kind::key_up, 0, 0, 256, 0}}});
  EXPECT_EQ(repaint, 0.2);  // the note shows for 2.5 s
  EXPECT_TRUE(learn.learned_line);
  frame(3.6, Json{});
  EXPECT_FALSE(learn.learned_line);
  EXPECT_FALSE(repaint);
  EXPECT_TRUE(sink.sent.empty());  // nothing was cancelled
}

// A sink that counts the frames asked for.
class FrameCount final : public app::views::CommandSink {
 public:
  void send(std::string_view, nlohmann::json, Reply) override {}
  void send_threaded(std::string_view, nlohmann::json, Reply) override {}
  void show_status(std::string, bool) override {}
  void request_repaint() override { ++frames; }
  int frames = 0;
};

TEST(MidiLearnRing, TheLearnedControlsRingBreathesFromFortyFivePercent) {
  test_app::HeadlessUi ui(1280, 800);
  model::Project project;
  const app::app::Selection selection;
  const app::app::TransportStatus transport;
  app::views::LearnShared learn;
  learn.target = app::views::LearnShared::Target{"t1", "", "volume", nullptr};
  struct Case {
    const char* param;
    bool ring;
  } cases[] = {{"volume", true}, {"pan", false}};
  for (const Case& c : cases) {
    FrameCount sink;
    std::optional<ImU32> alpha;  // the most opaque of the ring's vertices
    ui.frame({}, [&](const app::views::Area&) {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int before = list->VtxBuffer.Size;
      (void)app::midi_ui::learn_ring({project, selection, transport, 0.0}, sink, learn, {100, 100, 146, 322},
                                     "t1", c.param);
      for (int i = before; i < list->VtxBuffer.Size; ++i)
        alpha = std::max(alpha.value_or(0u), (list->VtxBuffer[i].col >> IM_COL32_A_SHIFT) & 0xFFu);
    });
    EXPECT_EQ(sink.frames > 0, c.ring) << c.param << ": the ring asks for frames only while it shows";
    ASSERT_EQ(alpha.has_value(), c.ring) << c.param;
    // At t = 0 the opacity is 0.45: 114.75 of 255, taken as 114.
    if (alpha) {
      EXPECT_EQ(*alpha, 114u);
    }
  }
}

// A track's control is learned, and is the learn target, whether the link names its track by
// id or by name; a device's link never stands for a track control of the same name.
TEST(MidiLearnRing, ATrackControlMatchesItsLinkAndTargetByIdOrName) {
  model::Project project;
  model::Track bass;
  bass.id = "t1";
  bass.name = "Bass";
  project.tracks.push_back(bass);
  model::MidiMap volume;
  volume.track = "t1";
  volume.param = "volume";
  volume.cc = 7;
  model::MidiMap device_pan = volume;
  device_pan.plugin = "d1";
  device_pan.param = "pan";
  project.midi_map = {volume, device_pan};
  app::views::LearnShared learn;
  struct Case {
    const char* track;
    const char* param;
    std::optional<std::string> label;
    bool target;
  } cases[] = {{"t1", "volume", "CC 7", false},         {"Bass", "volume", "CC 7", false},
               {"Lead", "volume", std::nullopt, false}, {"Bass", "pan", std::nullopt, false},
               {"t1", "mute", std::nullopt, true},      {"Bass", "mute", std::nullopt, true},
               {"Lead", "mute", std::nullopt, false}};
  learn.target = app::views::LearnShared::Target{"t1", "", "mute", nullptr};
  for (const Case& c : cases) {
    const app::midi_ui::LearnState s = app::midi_ui::learn_state_of(project, learn, c.track, c.param);
    EXPECT_EQ(s.label, c.label) << c.track << " " << c.param;
    EXPECT_EQ(s.is_target, c.target) << c.track << " " << c.param;
  }
  learn.target->device = "d1";  // a device's parameter of that name is not the track's control
  EXPECT_FALSE(app::midi_ui::learn_state_of(project, learn, "Bass", "mute").is_target);
}

// The learn window: what it says with nothing connected or learned, how long a new link's line
// stays, and which row its Remove and Done buttons answer for.
TEST(MidiLearnWindow, SaysWhatIsMissingAndAnswersForItsRows) {
  test_app::HeadlessUi ui(1280, 800);
  model::Project project;
  const Json state = Json::object();
  const std::optional<std::pair<std::string, double>> learned{{"Learned: Volume, Bass", 10.0}};
  std::optional<std::size_t> removed;
  bool closed = false;
  ImVec2 at;       // the content's top left
  float wide = 0;  // the host's width from there: the list of links spans it
  const auto frame = [&](const app::shell::RawInput& input, const std::vector<std::string>& inputs,
                         double now) {
    ui.frame(input, [&](const app::views::Area&) {
      at = ImGui::GetCursorScreenPos();
      wide = ImGui::GetContentRegionAvail().x;
      app::app::LearnWindowView v{project, state, now, inputs, learned};
      app::midi_ui::midi_learn_window(v);
      if (v.remove_index) removed = v.remove_index;
      closed = closed || v.close;
    });
  };
  struct Case {
    bool connected;
    double now;
    bool learned_line;
  } cases[] = {{false, 13.9, true}, {true, 14.0, false}};
  for (const Case& c : cases) {
    frame({}, c.connected ? std::vector<std::string>{"Keys"} : std::vector<std::string>{}, c.now);
    const auto shows = [&](std::uint32_t rgb) {
      return test_app::painted(rgb, at.x, at.y, at.x + 380, 400) > 0;
    };
    EXPECT_EQ(shows(0xe06a5e), !c.connected) << c.now;
    EXPECT_EQ(shows(0xe3a545), c.learned_line) << c.now;
    EXPECT_TRUE(shows(0x9aa0a9)) << "None yet";
  }

  for (std::uint8_t cc : {20, 21, 22}) {
    model::MidiMap m;
    m.track = "master";
    m.param = "volume";
    m.cc = cc;
    project.midi_map.push_back(m);
  }
  frame({}, {"Keys"}, 20);
  // The buttons at the right end, top to bottom: Done, then each row's Remove. A button's
  // frame is one run of vertices in the button colour (its soft edge at alpha 0 included).
  const ImU32 fill = ImGui::GetColorU32(ImGuiCol_Button);
  std::vector<ImRect> buttons;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; i < data->CmdListsCount; ++i) {
    std::optional<ImRect> run;
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
      if ((v.col & 0x00ffffffu) != (fill & 0x00ffffffu)) {
        if (run && run->Min.x > at.x + 300) buttons.push_back(*run);
        run.reset();
      } else if (v.col == fill) {
        if (!run) run = ImRect(v.pos, v.pos);
        run->Add(v.pos);
      }
    }
  }
  std::sort(buttons.begin(), buttons.end(),
            [](const ImRect& a, const ImRect& b) { return a.Min.y < b.Min.y; });
  ASSERT_EQ(buttons.size(), 4u);
  // Done ends at the right end of the 380-point content, each row's Remove at the right end
  // of its row (the list is at least as wide as the content and here as wide as its host).
  EXPECT_NEAR(buttons[0].Max.x, at.x + 380, 1.0f);
  for (std::size_t i = 1; i < buttons.size(); ++i) EXPECT_NEAR(buttons[i].Max.x, at.x + wide, 1.0f) << i;
  std::vector<ImVec2> centres;
  for (const ImRect& b : buttons) centres.push_back(b.GetCenter());
  const auto click = [&](ImVec2 c) {
    frame({{test_app::move(c.x, c.y), test_app::down(c.x, c.y)}}, {"Keys"}, 20);
    frame({{test_app::up(c.x, c.y)}}, {"Keys"}, 20);
    frame({{test_app::move(5, 790)}}, {"Keys"}, 20);
  };
  const std::vector<ImVec2> found = centres;
  click(found[2]);
  EXPECT_EQ(removed, 1u);
  EXPECT_FALSE(closed);
  click(found[0]);
  EXPECT_TRUE(closed);
}

}  // namespace

namespace {

// Free learning: the toggle sends its state every time and asks for the MIDI inputs at most
// once in 2 s; the window's line says what learning waits for.
TEST(MidiLearnMode, TogglesAndSaysWhatItWaitsFor) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  (void)a.sent();
  for (double t : {0.5, 1.0, 1.5}) {
    app.frame_time = t;
    app::midi_ui::toggle_midi_learn(app);
  }
  const std::vector<app::app::CommandRequest> sent = a.sent();
  ASSERT_EQ(sent.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].name, "midi_learn");
    EXPECT_EQ(sent[i].args, (Json{{"on", i != 1}}));
  }
  ASSERT_TRUE(a.apply(sent));
  EXPECT_EQ(app.reply_fns.size(), 1u);  // one "midi_devices", on a thread of its own
  EXPECT_TRUE(app::app::midi_learn_state(app).learning_all);
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));

  const std::string bass = a.setup("track_add", {{"kind", "audio"}, {"name", "Bass"}})["id"];
  const model::Project& p = *app.project;
  // A controller moved first: the line reads the controller from the engine's own learn state.
  midi_in::learn_hit(*a.engine, engine::Hit{midi_route::port_id("Learn Keys"), 1, 21, 64});
  const commands::CmdResult moved = a.engine->command("midi_learn_state", Json::object());
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(app::app::waiting_line(p, *moved),
            "CC 21 moved. Now move the control in Tembrix it should drive.");
  EXPECT_EQ(
      app::app::waiting_line(
          p, Json{{"waiting_for", "cc"},
                  {"touched",
                   {{"track", bass}, {"param", "volume"}, {"cc", 0}, {"ch", 0}, {"min", 0}, {"max", 1}}}}),
      "Now move a knob, fader or button on your controller for Volume, Bass.");
  EXPECT_EQ(app::app::waiting_line(p, Json{{"waiting_for", "cc"}, {"touched", 5}}),
            "Now move a knob, fader or button on your controller for .");
  EXPECT_EQ(app::app::waiting_line(p, Json::object()).rfind("Move a control in Tembrix", 0), 0u);
}

// The learn toggle during a control's own learn ends learning: the control is let go and
// "midi_learn" goes off, not on.
TEST(MidiLearnMode, TheToggleDuringAControlsLearnTurnsLearningOff) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  const std::string bass = a.setup("track_add", {{"kind", "audio"}, {"name", "Bass"}})["id"];
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  (void)a.sent();
  app::app::AppSink sink(app);
  app::midi_ui::start_learning(app.shared_views.learn, sink, {bass, "", "volume", nullptr});
  app::midi_ui::toggle_midi_learn(app);
  EXPECT_FALSE(app.shared_views.learn.target);
  EXPECT_FALSE(app::app::midi_learn_state(app).learning_all);
  const std::vector<app::app::CommandRequest> sent = a.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].name, "midi_learn");
  EXPECT_EQ(sent[1].args, (Json{{"on", false}}));
  ASSERT_TRUE(a.apply(sent));
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
}

// Learning one control asks for the MIDI inputs too, so its strip knows whether a controller
// is connected; a new learn within 2 s of the last request asks nothing more.
TEST(MidiLearnMode, AControlsLearnAsksForTheMidiInputsAtMostOnceInTwoSeconds) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  const std::string bass = a.setup("track_add", {{"kind", "audio"}, {"name", "Bass"}})["id"];
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  test_app::HeadlessUi ui(1280, 800);
  app::app::AppSink sink(app);
  for (const auto& [now, asked_at] : {std::pair{1.0, 1.0}, {2.5, 1.0}, {3.5, 3.5}}) {
    app.frame_time = now;
    // The note of the last link is done with once a new learn begins.
    app::app::midi_learn_state(app).learned_line.emplace("Learned: Pan, Bass", now);
    app::midi_ui::start_learning(app.shared_views.learn, sink, {bass, "", "volume", nullptr});
    ui.frame({}, [&](const app::views::Area&) { app::app::midi_learn_step(app); });
    ui.frame({}, [&](const app::views::Area&) { app::app::midi_learn_step(app); });
    EXPECT_EQ(app::app::midi_learn_state(app).devices_asked_at, asked_at) << now;
    EXPECT_FALSE(app::app::midi_learn_state(app).learned_line) << now;
  }
  ASSERT_TRUE(a.apply(a.sent()));
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
}

// The engine takes "midi_learn" on its command thread while the window reads its learn state
// at once: a reading from before the command ran says "not learning" and ends nothing, for a
// control's own learn (its strip stays up) and for free learning alike. Once the engine has
// answered, its "not learning" ends learning.
TEST(MidiLearnMode, EndsOnlyOnAReadingTakenAfterTheEngineAnswered) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  const std::string bass = a.setup("track_add", {{"kind", "audio"}, {"name", "Bass"}})["id"];
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  (void)a.sent();
  test_app::HeadlessUi ui(1280, 800);
  bool strip = false;
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      app.frame_time += 0.2;  // each frame polls
      ui.frame({}, [&](const app::views::Area&) {
        app::app::midi_learn_step(app);
        const ImGuiWindow* w = ImGui::FindWindowByName("midi_learn_strip");
        strip = w != nullptr && w->Active;
      });
    }
  };
  const auto stop_in_engine = [&] { ASSERT_TRUE(a.engine->command("midi_learn", {{"on", false}})); };

  app::app::AppSink sink(app);
  app::midi_ui::start_learning(app.shared_views.learn, sink, {bass, "", "volume", nullptr});
  frames(3);
  EXPECT_TRUE(app.shared_views.learn.target) << "a reading from before the command ended learning";
  EXPECT_TRUE(strip);
  std::vector<app::app::CommandRequest> sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"on", true}, {"track", bass}, {"param", "volume"}}));
  ASSERT_TRUE(a.apply(sent));  // the engine runs it and answers
  frames(2);
  EXPECT_TRUE(app.shared_views.learn.target);
  stop_in_engine();  // the engine stops learning (a controller was linked)
  frames(1);
  EXPECT_FALSE(app.shared_views.learn.target);
  EXPECT_FALSE(strip);

  app::midi_ui::toggle_midi_learn(app);
  frames(3);
  EXPECT_TRUE(app::app::midi_learn_state(app).learning_all) << "a reading from before the toggle ended it";
  ASSERT_TRUE(a.apply(a.sent()));
  frames(2);
  EXPECT_TRUE(app::app::midi_learn_state(app).learning_all);
  stop_in_engine();
  frames(1);
  EXPECT_FALSE(app::app::midi_learn_state(app).learning_all);
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
}

// A control's learn reads the engine's learn state at most every 0.12 s, however often the
// window draws; the reading it keeps meanwhile ends nothing it did not see.
TEST(MidiLearnMode, AControlsLearnPollsTheEngineEveryTwelveHundredthsOfASecond) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  const std::string bass = a.setup("track_add", {{"kind", "audio"}, {"name", "Bass"}})["id"];
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  (void)a.sent();
  test_app::HeadlessUi ui(1280, 800);
  const auto frame_at = [&](double time) {
    app.frame_time = time;
    ui.frame({}, [&](const app::views::Area&) { app::app::midi_learn_step(app); });
  };
  app::app::AppSink sink(app);
  app::midi_ui::start_learning(app.shared_views.learn, sink, {bass, "", "volume", nullptr});
  frame_at(1.0);
  ASSERT_TRUE(a.apply(a.sent()));  // the engine runs the learn and answers
  frame_at(1.2);                   // read after the answer: still learning
  EXPECT_EQ(app::app::midi_learn_state(app).polled_at, 1.2);
  ASSERT_TRUE(a.engine->command("midi_learn", {{"on", false}}));
  for (double time : {1.25, 1.3}) {
    frame_at(time);
    EXPECT_TRUE(app.shared_views.learn.target) << "read again after " << time - 1.2 << " s";
    EXPECT_EQ(app::app::midi_learn_state(app).polled_at, 1.2);
  }
  frame_at(1.33);
  EXPECT_FALSE(app.shared_views.learn.target);
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
}

}  // namespace
