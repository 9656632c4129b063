// The welcome screen drawn without a display over a real engine and an empty library: its
// cards lead to the New Project dialog and a template, its test sound waits for an output,
// and Make a beat builds the First beat project, at once with an installed kit or after the
// wait for the starter kit runs out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app/audio_window.h"
#include "app/app/projects/home_host.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/projects/welcome.h"
#include "app/app/view_sink.h"
#include "app/features/projects/project_pictures.h"
#include "engine/model/project.h"
#include "panels/theme.h"
#include "tests/app/app/home_fixture.h"
#include "tests/app/headless_ui.h"

namespace {

using test_app::down;
using test_app::move;
using test_app::up;

// In a 1200 × 800 window the screen's column is 880 wide from x 160, its title at y 104; the
// cards are 285 wide, 12 apart, from y 160; their buttons are 26 high from y 272.
constexpr float k_card_button_y = 285;
float card_left(int n) { return 160 + 297 * static_cast<float>(n); }

class WelcomeScreen : public test_app::HomeTest {
 protected:
  WelcomeScreen() : HomeTest("tembrix-welcome") {
    env_.set("TEMBRIX_KITS_DIR", (dir_.path() / "kits").c_str());
    env_.set("TEMBRIX_PACKS_URL", ("file://" + (dir_.path() / "no-server").string() + "/").c_str());
    start();
  }

  // Reads the (empty) library so that the next frames draw the welcome screen.
  void open_screen() {
    frame({{move(5, 5)}});
    ASSERT_TRUE(a_->settle([&] { return !app::projects_ui::home_state(*a_->app).in_flight; }));
    ASSERT_TRUE(app::projects_ui::home_state(*a_->app).library);
    ASSERT_TRUE(app::projects_ui::home_state(*a_->app).library->empty());
    frame({{move(5, 5)}});
  }
  std::vector<std::string> sent_names() {
    std::vector<std::string> out;
    for (const auto& r : a_->sent()) out.push_back(r.name);
    return out;
  }
};

TEST_F(WelcomeScreen, CardsLeadToNewProjectOpenOtherAndTemplates) {
  open_screen();
  using K = app::firstrun::HomeAction::Kind;
  auto action = click(card_left(2) + 24, k_card_button_y);  // New Project
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, K::New);
  EXPECT_FALSE(action->template_index);
  app::projects_ui::carry_out(*a_->app, *action);
  ASSERT_TRUE(app::projects_ui::home_state(*a_->app).project_dialog);
  EXPECT_EQ(app::projects_ui::home_state(*a_->app).project_dialog->kind,
            app::projects_ui::ProjectDialog::Kind::New);
  app::projects_ui::home_state(*a_->app).project_dialog.reset();

  action = click(card_left(2) + 140, k_card_button_y);  // past New Project: Open Other…
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, K::OpenOther);

  // A template card (the library's own templates) chooses New with its index.
  ASSERT_FALSE(app::projects_ui::home_state(*a_->app).templates.empty());
  action = click(170, 104 + 300);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, K::New);
  EXPECT_EQ(action->template_index, 0u);
}

TEST_F(WelcomeScreen, TheTestSoundWaitsForAnOutput) {
  open_screen();
  (void)a_->sent();
  EXPECT_FALSE(click(card_left(0) + 30, k_card_button_y));  // Play test sound, no report yet
  EXPECT_TRUE(sent_names().empty());

  app::app::audio_state(*a_->app).audio_devices = {
      {"current", {{"output", "Test Out"}, {"sample_rate", 48000}}}, {"outputs", {"Test Out"}}};
  EXPECT_FALSE(click(card_left(0) + 30, k_card_button_y));
  EXPECT_EQ(sent_names(), std::vector<std::string>{"audio_test_tone"});

  // A broken output offers Try again, once at a time.
  app::app::audio_state(*a_->app).audio_devices = {{"current", nullptr},
                                                   {"outputs", nlohmann::json::array()}};
  frame({{move(5, 5)}});
  EXPECT_FALSE(click(card_left(0) + 30, k_card_button_y));
  EXPECT_TRUE(app::app::audio_state(*a_->app).audio_watch.retry_in_flight);
  EXPECT_TRUE(a_->settle([&] { return !app::app::audio_state(*a_->app).audio_watch.retry_in_flight; }));
}

// The sound card reads Ok only when there is a device to hear: on the null driver it says that
// no output was found, with Try again, and never promises the test sound's notes.
TEST(WelcomeSound, TheNullDriverIsNoOutputToHear) {
  using S = app::audio_settings::OutputStatus::State;
  struct Case {
    const char* driver;
    S state;
  } cases[] = {{"alsa", S::ok}, {"null", S::problem}};
  for (const Case& c : cases) {
    const auto out = app::projects_ui::output_status(
        {{"current", {{"output", "Out"}, {"sample_rate", 48000}, {"driver", c.driver}}},
         {"outputs", {"Out"}}});
    EXPECT_EQ(out.state, c.state) << c.driver;
    const auto cards = app::projects_ui::welcome_cards(out, {});
    EXPECT_EQ(cards[0].description.find("three soft notes") != std::string::npos, c.state == S::ok)
        << c.driver;
    if (c.state == S::problem) {
      EXPECT_TRUE(cards[0].description.starts_with("No audio output device was found."))
          << cards[0].description;
      EXPECT_EQ(cards[0].buttons[0].label, "Try again");
    }
  }
}

// Four templates share the 880-point row (211 wide each): the cards and a project picture laid
// between pixels keep their 1-point outlines on whole pixels.
TEST(WelcomePictures, TemplateCardsAndPicturesOutlineWholePixels) {
  test_app::HeadlessUi ui(600, 400);
  app::projects_ui::TemplateInfo info;
  info.name = "beat";
  ui.frame({}, [&](const app::views::Area& a) {
    (void)app::projects_ui::template_card({100.3f, 50.4f, 311.3f, 200.7f}, "e_tpl0", info, false);
    app::projects_ui::project_thumbnail(a.painter, {350.3f, 50.4f, 500.6f, 150.7f}, nullptr, false);
  });
  namespace th = ::panels::theme;
  const test_app::OutlineCase cases[] = {
      {"template card",
       th::packed(th::k_divider),
       100.3f,
       50.4f,
       311.3f,
       200.7f,
       5,
       {100.5, 310.5, 50.5, 200.5}},
      {"picture", th::packed(th::k_line), 350.3f, 50.4f, 500.6f, 150.7f, 4, {350.5, 500.5, 50.5, 150.5}},
  };
  test_app::expect_outlines(cases);
}

TEST_F(WelcomeScreen, MakeABeatWithAnInstalledKit) {
  // An installed kit (a kit.json in the kits folder) is used at once; one the sampler cannot
  // load leaves the beat on the built-in kit.
  std::filesystem::create_directories(dir_.path() / "kits" / "dusty-box");
  std::ofstream(dir_.path() / "kits" / "dusty-box" / "kit.json") << "{}";
  open_screen();
  EXPECT_FALSE(click(card_left(1) + 30, k_card_button_y));
  EXPECT_EQ(app::projects_ui::home_state(*a_->app).busy, "Making your beat\u2026");
  ASSERT_TRUE(a_->settle([&] { return !app::projects_ui::home_state(*a_->app).busy; }));
  EXPECT_EQ(a_->app->project->name, "First beat");
  ASSERT_EQ(a_->app->project->tracks.size(), 1u);
  EXPECT_TRUE(a_->app->project->path);
  EXPECT_EQ(a_->app->selection.selected_track, a_->app->project->tracks[0].id);
  EXPECT_FALSE(app::projects_ui::home_state(*a_->app).beat_pending);
}

TEST_F(WelcomeScreen, MakeABeatWaitsForTheStarterKitThenGoesOn) {
  open_screen();
  a_->app->frame_time = 1;
  EXPECT_FALSE(click(card_left(1) + 30, k_card_button_y));
  EXPECT_TRUE(app::projects_ui::home_state(*a_->app).beat_pending);
  // While waiting both beat buttons are disabled: Hear a song does nothing.
  EXPECT_FALSE(click(card_left(1) + 200, k_card_button_y));
  EXPECT_FALSE(app::projects_ui::home_state(*a_->app).busy);

  a_->app->frame_time = 5;
  app::projects_ui::beat_wait_step(app::app::AppViewIo(*a_->app).io(),
                                   app::projects_ui::home_state(*a_->app));
  EXPECT_TRUE(
      app::projects_ui::home_state(*a_->app).beat_pending);  // the download failed or runs: still waiting
  a_->app->frame_time = 1 + app::projects_ui::k_beat_wait + 0.5;
  app::projects_ui::beat_wait_step(app::app::AppViewIo(*a_->app).io(),
                                   app::projects_ui::home_state(*a_->app));
  EXPECT_FALSE(app::projects_ui::home_state(*a_->app).beat_pending);
  ASSERT_TRUE(a_->settle([&] { return !app::projects_ui::home_state(*a_->app).busy; }));
  EXPECT_EQ(a_->app->project->name, "First beat");
}

}  // namespace
