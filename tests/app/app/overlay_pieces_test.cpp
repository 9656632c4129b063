// The palette's command reply and the device picker's screenshot scenes over a real engine.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/palette/choose.h"
#include "app/app/picker/picker_app.h"
#include "app/app/sounds/sound_drag.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/picker/picker.h"
#include "app/features/sounds/sound_library.h"
#include "engine/model/project.h"
#include "headless/startup/options.h"
#include "program/capture/capture_run.h"
#include "program/capture/fixture_words.h"
#include "program/capture/picker_scene.h"
#include "tests/app/headless_ui.h"

namespace {

TEST(OverlayPieces, DoneReplySaysWhatWasDoneOrWhatWentWrong) {
  test_app::RecordedApp a;
  const auto reply = app::sounds_ui::done_reply("Quantized to 1/16");
  app::app::AppSink sink(*a.app);
  reply(sink, nlohmann::json::object());
  ASSERT_TRUE(a.app->status);
  EXPECT_EQ(a.app->status->text, "Quantized to 1/16. Ctrl+Z undoes it.");
  EXPECT_FALSE(a.app->status->error);
  reply(sink, util::fail("no clip is selected"));
  EXPECT_EQ(a.app->status->text, "no clip is selected");
  EXPECT_TRUE(a.app->status->error);
}

TEST(OverlayPieces, SceneRequestsWaitForTheSoundListAndTheSeventhFrame) {
  EXPECT_EQ(app::capture::split_scene("pick-fx=reverb"),
            (std::pair<std::string, std::string>{"pick-fx", "reverb"}));
  EXPECT_EQ(app::capture::split_scene("pick-inst"), (std::pair<std::string, std::string>{"pick-inst", ""}));
  EXPECT_EQ(app::capture::split_scene("x=a=b"), (std::pair<std::string, std::string>{"x", "a=b"}));

  test_app::RecordedApp a;
  a.setup("track_add", {{"kind", "audio"}});
  a.setup("track_add", {{"kind", "instrument"}});
  ASSERT_EQ(a.app->project->tracks.size(), 2u);
  std::optional<std::string> request = "pick-fx=reverb";
  app::capture::serve_picker_scene(*a.app, request, 9);  // no sound list yet: asked for, the request waits
  EXPECT_TRUE(request);
  ASSERT_TRUE(a.settle([&] { return a.app->shared_views.sounds.entries.has_value(); }));
  app::capture::serve_picker_scene(*a.app, request, 6);
  EXPECT_TRUE(request);
  app::capture::serve_picker_scene(*a.app, request, 7);
  EXPECT_FALSE(request);
  const std::string inst = a.app->project->tracks[1].id;
  EXPECT_EQ(a.app->selection.selected_track, inst);
  const auto& target = app::picker::state(*a.app).target;
  ASSERT_TRUE(target);
  EXPECT_TRUE(target->effect);
  EXPECT_EQ(target->target, inst);
  EXPECT_EQ(target->query, "reverb");

  // A replace scene on an instrument track without effects opens nothing.
  app::picker::state(*a.app).target.reset();
  request = "pick-replace";
  app::capture::serve_picker_scene(*a.app, request, 7);
  EXPECT_FALSE(request);
  EXPECT_FALSE(app::picker::state(*a.app).target);

  // Without an instrument track the request is dropped.
  test_app::RecordedApp b;
  b.setup("track_add", {{"kind", "audio"}});
  b.app->shared_views.sounds.entries.emplace();
  request = "pick-inst";
  app::capture::serve_picker_scene(*b.app, request, 7);
  EXPECT_FALSE(request);
  EXPECT_FALSE(app::picker::state(*b.app).target);
}

// The "takes" scene shows the track the takes demo recorded on: selected, its take lanes open.
TEST(OverlayPieces, TakesSceneSelectsTheDemoTrackWithItsTakeLanes) {
  test_app::RecordedApp a;
  a.setup("track_add", {{"kind", "audio"}});
  a.setup("track_add", {{"kind", "audio"}});
  const std::string vocal = a.app->project->tracks[1].id;
  app::app::DemoSong demo;
  demo.vocal_track = vocal;
  app::capture::apply_fixture_word(*a.app, "takes", demo);
  EXPECT_EQ(a.app->selection.selected_track, vocal);
  EXPECT_TRUE(a.app->shared_views.arrange.take_lanes_shown.contains(vocal));
}

// The --select words of the device picker are stored as the capture run's scene request and
// served through its overlay hook on the seventh frame: each word opens the picker in the state
// it names.
TEST(OverlayPieces, PickerWordsOpenThePickerThroughTheOverlays) {
  struct Case {
    const char* word;
    const char* request;
    bool effect;
  };
  for (const Case& c : {Case{"pick-inst-slot", "pick-inst", false}, Case{"pick-fx", "pick-fx", true},
                        Case{"pick-replace", "pick-replace", true}}) {
    SCOPED_TRACE(c.word);
    test_app::RecordedApp a;
    a.setup("track_add", {{"kind", "audio"}});
    a.setup("track_add", {{"kind", "instrument"}});
    const nlohmann::json fx =
        a.setup("fx_add", {{"target", a.app->project->tracks[1].id}, {"type", "reverb"}});
    ASSERT_TRUE(fx.contains("id")) << fx.dump();
    auto owned = std::make_unique<app::capture::Capture>(app::main::Options{});
    app::capture::Capture& run = *owned;
    a.app->capture = std::move(owned);
    app::capture::apply_fixture_word(*a.app, c.word, app::app::DemoSong{});
    EXPECT_EQ(run.picker_scene, std::optional<std::string>(c.request));
    a.app->shared_views.sounds.entries.emplace();  // the sound list is present
    test_app::HeadlessUi ui(1600, 900);
    auto frame = [&] {
      ui.frame({}, [&](const app::views::Area&) { app::sounds_ui::drag_and_overlays(*a.app); });
    };
    for (int i = 0; i < 6; ++i) frame();
    EXPECT_TRUE(run.picker_scene);  // waits for the seventh frame
    EXPECT_FALSE(app::picker::state(*a.app).target);
    frame();
    EXPECT_FALSE(run.picker_scene);
    const auto& target = app::picker::state(*a.app).target;
    ASSERT_TRUE(target);
    EXPECT_EQ(target->effect, c.effect);
    EXPECT_EQ(target->target, a.app->project->tracks[1].id);
    EXPECT_EQ(target->replace.has_value(), std::string(c.word) == "pick-replace");
    if (target->replace) {
      EXPECT_EQ(*target->replace, fx["id"]);
    }
  }
}

}  // namespace
