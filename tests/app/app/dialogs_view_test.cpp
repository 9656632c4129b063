// The export dialog, the audio settings and the status strip drawn from a fake view io, without
// the application: the engine's export status comes through the reads, the rest of their state
// through the requests, and their buttons act as commands on the sink and as requests.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app/audio_window.h"
#include "app/app/export_window.h"
#include "app/app/layout/status_strip.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/status.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/hint_strip.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/selection.h"

namespace {

using Json = nlohmann::json;

// The engine's export status as a test sets it.
struct ExportStatusReads final : app::views::EngineReads {
  Tap fx_tap(std::string_view) const override { return {}; }
  std::shared_ptr<const pdc::LatencyInfo> latency() const override { return nullptr; }
  std::optional<ExtStatuses> ext_statuses() const override { return ExtStatuses{}; }
  Json status = Json{{"state", "idle"}};
  Json export_status() const override { return status; }
};

class DialogsView : public ::testing::Test {
 protected:
  DialogsView() {
    project.name = "Night Drive";
    model::Track keys;
    keys.id = "t1";
    keys.name = "Keys";
    keys.kind = model::TrackKind::instrument;
    keys.clips.push_back(model::Clip::midi("Verse", {}, 0, 4));
    project.tracks.push_back(keys);
  }
  template <class Draw>
  void click(float x, float y, Draw draw) {
    for (const app::shell::RawEvent& e : {test_app::move(x, y), test_app::down(x, y), test_app::up(x, y)})
      ui.frame(
          {{e}}, [&](const app::views::Area&) { draw(); }, 0.2);
  }

  model::Project project;
  test_app::ViewWorldOf<test_app::QuietRequests, test_app::RecordingSink, ExportStatusReads> world{project};
  test_app::HeadlessUi ui{1600, 1000};
};

TEST_F(DialogsView, ExportStartsInTheBackgroundAndCancelsWhileTheEngineRuns) {
  app::export_ui::ExportDialog d;
  const auto draw = [&] { app::export_ui::export_window(world.io, d, 1600, 1000); };
  // Closed, it draws nothing and sends nothing.
  ui.frame({}, [&](const app::views::Area&) { draw(); });
  EXPECT_TRUE(d.action_rect.width() <= 0);

  app::export_ui::open_export_dialog(d, project, std::nullopt);
  EXPECT_EQ(d.name, "Night Drive");
  // The window finds its size and place over its first frames.
  for (int i = 0; i < 3; ++i) ui.frame({}, [&](const app::views::Area&) { draw(); });
  ASSERT_GT(d.action_rect.width(), 0);
  click(d.action_rect.center().x, d.action_rect.center().y, draw);
  ASSERT_EQ(world.sink.sent.size(), 1u);
  EXPECT_EQ(world.sink.sent[0].first, "export_mix");
  EXPECT_EQ(world.sink.sent[0].second.value("background", false), true);
  EXPECT_TRUE(d.waiting);

  // While the engine says it runs, the same button cancels; a second start is not sent.
  d.waiting = false;
  world.reads.status = Json{{"state", "running"}, {"progress", 0.4}};
  click(d.action_rect.center().x, d.action_rect.center().y, draw);
  ASSERT_EQ(world.sink.sent.size(), 2u);
  EXPECT_EQ(world.sink.sent[1].first, "export_cancel");
}

// The title bar's close button closes the dialog, except while its export runs or is being
// cancelled: the progress and the cancel stay in view until the export ends.
TEST_F(DialogsView, TheCloseButtonWaitsForARunningExport) {
  struct Case {
    const char* state;
    bool stays_open;
  };
  for (const Case& c :
       {Case{"running", true}, Case{"cancelling", true}, Case{"done", false}, Case{"idle", false}}) {
    app::export_ui::ExportDialog d;
    const auto draw = [&] { app::export_ui::export_window(world.io, d, 1600, 1000); };
    app::export_ui::open_export_dialog(d, project, std::nullopt);
    world.reads.status = Json{{"state", c.state}, {"progress", 0.5}};
    for (int i = 0; i < 3; ++i) ui.frame({}, [&](const app::views::Area&) { draw(); });
    const ImGuiWindow* w = ImGui::FindWindowByName("Export###export_dialog");
    ASSERT_NE(w, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImRect bar = w->TitleBarRect();
    const float size = ImGui::GetFontSize();
    click(bar.Max.x - style.FramePadding.x - size / 2, bar.Min.y + style.FramePadding.y + size / 2, draw);
    EXPECT_EQ(d.open, c.stays_open) << c.state;
  }
}

// An export that runs without the dialog (started by a command or the assistant) opens it, so its
// progress and its cancel are in view; a closed dialog stays closed otherwise.
TEST_F(DialogsView, ARunningExportOpensTheClosedDialog) {
  struct Case {
    const char* state;
    bool opens;
  };
  // The closed cases first: the toolkit keeps a window it once drew.
  for (const Case& c : {Case{"idle", false}, Case{"done", false}, Case{"failed", false},
                        Case{"running", true}, Case{"cancelling", true}}) {
    app::export_ui::ExportDialog d;
    world.reads.status = Json{{"state", c.state}, {"progress", 0.25}};
    ui.frame({}, [&](const app::views::Area&) { app::export_ui::export_window(world.io, d, 1600, 1000); });
    EXPECT_EQ(d.open, c.opens) << c.state;
    EXPECT_EQ(ImGui::FindWindowByName("Export###export_dialog") != nullptr, c.opens) << c.state;
  }
}

// The cloud panel's side: the files handed over for a share link.
struct ShareRequests final : test_app::QuietRequests {
  std::vector<std::string> shared;
  void share_newest_bounce(std::string path) override { shared.push_back(std::move(path)); }
};

TEST_F(DialogsView, AFinishedMixOffersAShareLinkThatClosesTheDialog) {
  ShareRequests share;
  const app::views::ViewIo shares{world.snap, world.sink, world.reads, share, world.shared};
  app::export_ui::ExportDialog d;
  const auto draw = [&] { app::export_ui::export_window(shares, d, 1600, 1000); };
  app::export_ui::open_export_dialog(d, project, std::nullopt);
  for (int i = 0; i < 3; ++i) ui.frame({}, [&](const app::views::Area&) { draw(); });
  ASSERT_GT(d.action_rect.width(), 0);
  // The right column's box from the dialog's edges (its button sits 16 in and 16 up the band).
  const float right = d.action_rect.right, top = d.action_rect.top + 46 - 640 + 52;
  const float bx = right - 157, by = top + 15;  // the "Share a link" button's middle
  // A stems export writes no single file: Open folder only, the click there does nothing.
  world.reads.status = Json{{"state", "done"}, {"result", {{"dir", "/tmp/out"}, {"files", Json::array()}}}};
  click(bx, by, draw);
  EXPECT_TRUE(share.shared.empty());
  EXPECT_TRUE(d.open);
  // A mix: the button hands the file to the cloud panel and closes the dialog.
  world.reads.status =
      Json{{"state", "done"}, {"result", {{"path", "/tmp/out/Night Drive.wav"}, {"files", Json::array()}}}};
  click(bx, by, draw);
  EXPECT_EQ(share.shared, (std::vector<std::string>{"/tmp/out/Night Drive.wav"}));
  EXPECT_FALSE(d.open);
}

// The audio settings' side of the application: the assistant panel shown or not, and what was
// asked.
struct AudioRequests final : test_app::QuietRequests {
  bool assistant = false;
  int lists_asked = 0;
  bool window_open(Window w) const override { return w == Window::assistant && assistant; }
  void request_device_lists() override { ++lists_asked; }
};

TEST_F(DialogsView, AudioSettingsAskForTheDeviceListsAndStepAsideForTheAssistant) {
  AudioRequests audio_requests;
  const app::views::ViewIo audio_io{world.snap, world.sink, world.reads, audio_requests, world.shared};
  app::app::AudioState audio;
  const auto draw = [&] { app::app::audio_settings_window(audio_io, audio, 1600); };
  ui.frame({}, [&](const app::views::Area&) { draw(); });
  EXPECT_EQ(audio_requests.lists_asked, 0) << "closed";
  audio.audio_open = true;
  // Without a report each frame asks (the application sends at most one at a time).
  ui.frame({}, [&](const app::views::Area&) { draw(); });
  EXPECT_EQ(audio_requests.lists_asked, 1);
  audio.audio_devices = Json{{"current", {{"output", "Null device"}}}, {"outputs", {"Null device"}}};
  for (const bool assistant : {false, true}) {
    audio_requests.assistant = assistant;
    for (int i = 0; i < 2; ++i) ui.frame({}, [&](const app::views::Area&) { draw(); });
    const ImGuiWindow* window = ImGui::FindWindowByName("audio_settings");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Pos.x + window->Size.x, assistant ? 1208.0f : 1588.0f) << assistant;
    EXPECT_FLOAT_EQ(window->Pos.y, 56.0f);
  }
  EXPECT_EQ(audio_requests.lists_asked, 1) << "a report in hand is not asked for again";
}

// The CHECK row: the test sound or the retry, the system's sound settings always, and the
// microphone privacy page only when the input was refused for privacy.
TEST_F(DialogsView, AudioSettingsCheckRowOffersTheSystemSettings) {
  AudioRequests audio_requests;
  const app::views::ViewIo audio_io{world.snap, world.sink, world.reads, audio_requests, world.shared};
  app::app::AudioState audio;
  audio.audio_open = true;
  const struct {
    Json current;
    bool playing;
    bool privacy;
  } cases[] = {
      {Json{{"output", "Null device"}}, true, false},
      {Json{{"output", "Null device"}, {"input_error", "the microphone is blocked by privacy settings"}},
       true, true},
      {Json{{"error", "Device busy"}}, false, false},
  };
  for (const auto& c : cases) {
    audio.audio_devices = Json{{"current", c.current}, {"outputs", {"Null device"}}};
    std::string texts;
    for (int i = 0; i < 2; ++i)
      ui.frame({}, [&](const app::views::Area&) {
        texts = test_app::toolkit_texts([&] { app::app::audio_settings_window(audio_io, audio, 1600); });
      });
    const auto shows = [&](const char* text) { return texts.find(text) != std::string::npos; };
    EXPECT_EQ(shows("Play test sound"), c.playing) << texts;
    EXPECT_EQ(shows("Try again"), !c.playing) << texts;
    EXPECT_TRUE(shows("Sound settings\u2026")) << texts;
    EXPECT_EQ(shows("Microphone privacy\u2026"), c.privacy) << texts;
  }
}

// The strip's side of the application: a status message or none, and the actions run.
struct StripRequests final : test_app::QuietRequests {
  std::optional<app::app::StatusMessage> message;
  bool seen = false;
  std::vector<std::string> asked;
  const app::app::StatusMessage* status_message() const override { return message ? &*message : nullptr; }
  app::app::HintStrip key_hints() const override { return hints; }
  app::app::HintStrip hints;
  bool news_seen() const override { return seen; }
  void mark_news_seen() override { asked.push_back("news seen"); }
  void run_action(std::string_view id) override { asked.emplace_back(id); }
};

TEST_F(DialogsView, TheStatusStripButtonsGiveWayToAStatusMessage) {
  StripRequests strip;
  const app::views::ViewIo strip_io{world.snap, world.sink, world.reads, strip, world.shared};
  const auto draw = [&] { app::layout::status_strip(strip_io, {0, 0, 1600, 24}); };
  // The three panel buttons run their actions and the news chip opens the cards (twice: shut
  // again, still unseen); a status message stands in their place.
  const struct {
    bool message;
    std::vector<std::string> asked;
    bool news_open;
  } cases[] = {{false, {"sounds", "palette", "shortcuts"}, true}, {true, {}, false}};
  for (const auto& c : cases) {
    strip.asked.clear();
    strip.message.reset();
    world.shared.news.shown = false;
    if (c.message) strip.message = app::app::StatusMessage{"Saved", false, 0};
    for (const float x : {17.0f, 41.0f, 65.0f}) click(x, 12, draw);
    click(120, 12, draw);
    EXPECT_EQ(strip.asked, c.asked) << c.message;
    EXPECT_EQ(world.shared.news.shown, c.news_open) << c.message;
  }
  strip.message.reset();
  strip.asked.clear();
  world.shared.news.shown = true;
  click(120, 12, draw);
  EXPECT_FALSE(world.shared.news.shown) << "a second click shuts the cards";
  EXPECT_TRUE(strip.asked.empty()) << "the chip leaves the news unseen";
}

// The key hints start where the context's description leaves off, or at the divider itself
// when there is no description (with the news seen the divider stands at x = 88).
TEST_F(DialogsView, TheStatusStripKeyHintsFollowTheDescriptionOrTheDivider) {
  StripRequests strip;
  strip.seen = true;
  const app::views::ViewIo strip_io{world.snap, world.sink, world.reads, strip, world.shared};
  const auto draw = [&] { app::layout::status_strip(strip_io, {0, 0, 1600, 24}); };
  const std::uint32_t k_cap = 0x2a2e33;  // the key cap's fill
  for (const std::string title : {"", "Clip"}) {
    strip.hints = {title, {{{"Space"}, "play"}}};
    ui.frame({}, [&](const app::views::Area&) { draw(); });
    const float first = title.empty() ? 88
                                      : panels::widgets::paint_text(nullptr, panels::widgets::k_left_center,
                                                                    title, {}, {98, 12}, 11.0f, 510)
                                                .right +
                                            12;
    EXPECT_GT(test_app::painted(k_cap, first - 0.5f, 0, first + 2, 24), 0u) << title;
    EXPECT_EQ(test_app::painted(k_cap, 80, 0, first - 1, 24), 0u) << title;
  }
}

}  // namespace
