// Screenshot runs of the application object (no window): the fixture library is built at
// creation and the application shows the screen the fixture asks for.
#include <gtest/gtest.h>

#include "app/app/app.h"
#include "app/demo/demo_song.h"
#include "tests/app/demo/demo_test_env.h"

namespace {

class DemoScreen : public demo_test::DemoTest {
 protected:
  std::unique_ptr<app::app::App> start(const char* select) {
    app::main::Options options;
    options.screenshot = (dir_ / "shot.png").string();
    options.demo = true;
    options.empty = true;
    if (select != nullptr) options.select = select;
    return app::app::App::create(engine_, std::make_shared<app::shell::Context>(), options, {});
  }
};

TEST_F(DemoScreen, HomeFixtureShowsTheHomeOfTheFixtureLibrary) {
  ASSERT_TRUE(engine_->command("project_new", {{"name", "Tidewater Motel"}}));
  auto app = start("home");
  EXPECT_TRUE(app->show_home);
  EXPECT_TRUE(std::filesystem::exists(dir_ / ("tembrix-shots-" + std::to_string(::getpid())) / "Library" /
                                      "Glass Hours" / "project.json"));
  EXPECT_EQ(app->project->name, "Tidewater Motel");
}

TEST_F(DemoScreen, BeatFixtureOpensTheNewBeatSelected) {
  auto app = start("beat");
  EXPECT_FALSE(app->show_home);
  EXPECT_EQ(app->project->name, "First beat");
  ASSERT_EQ(app->project->tracks.size(), 1u);
  EXPECT_EQ(app->selection.track, app->project->tracks[0].id);
  EXPECT_EQ(app->selection.clip, app->project->tracks[0].clips.at(0).id);
  ASSERT_TRUE(app->status.has_value());
  EXPECT_EQ(app->status->text, "Your beat is ready: press Space to play it, click the grid to change it");
}

TEST_F(DemoScreen, APlainScreenshotKeepsTheProjectAndTheWindow) {
  auto app = start(nullptr);
  EXPECT_FALSE(app->show_home);
  EXPECT_EQ(app->project->name, "Untitled");
}

// The demo's ids make the first selection: the vocal's verse clip and its equaliser.
TEST_F(DemoScreen, TheDemoSelectsItsVocalClipAndEqualiser) {
  auto ids = app::demo::build_demo_song(*engine_);
  ASSERT_TRUE(ids) << ids.error();
  app::app::DemoSong song;
  song.vocal_track = ids->vox_track;
  song.vocal_clip = ids->vox_clip;
  song.device = app::app::DeviceRef{*ids->vox_track, *ids->vox_eq};
  app::main::Options options;
  options.demo = true;
  options.bench = 30;  // a capture run: no state files
  auto app = app::app::App::create(engine_, std::make_shared<app::shell::Context>(), options, song);
  EXPECT_EQ(app->selection.track, ids->vox_track);
  EXPECT_EQ(app->selection.clip, ids->vox_clip);
  EXPECT_EQ(app->selection.device, song.device);
}

}  // namespace
