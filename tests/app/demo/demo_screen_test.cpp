// Screenshot runs of the application object (no window): the fixture library is built at
// creation and the application shows the screen the fixture asks for.
#include <gtest/gtest.h>

#include "app/app/app.h"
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

}  // namespace
