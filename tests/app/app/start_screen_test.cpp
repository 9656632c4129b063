// What a normal run shows first: Restore Autosave over the home after a crash, the last project
// when the settings ask to reopen it, or the home.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app/app.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "engine/library/settings_store.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

TEST(StartScreen, ACrashOfferComesFirstAndTheHomeStandsBehindIt) {
  test_app::RecordedApp a;
  const Json offer = {{"project", "/tmp/Song"}, {"name", "Song"}, {"autosave", "/tmp/Song/a.json"}};
  app::projects_ui::start_screen(*a.app, offer, false);
  ASSERT_TRUE(app::projects_ui::home_state(*a.app).project_dialog);
  EXPECT_EQ(app::projects_ui::home_state(*a.app).project_dialog->kind,
            app::projects_ui::ProjectDialog::Kind::Recovery);
  ASSERT_TRUE(app::projects_ui::home_state(*a.app).project_dialog->reply);
  EXPECT_EQ(*app::projects_ui::home_state(*a.app).project_dialog->reply, offer);
  EXPECT_TRUE(app::projects_ui::home_state(*a.app).show_home);

  // A named folder opens instead of the home, the offer still asked about first.
  test_app::RecordedApp named;
  app::projects_ui::start_screen(*named.app, offer, true);
  EXPECT_TRUE(app::projects_ui::home_state(*named.app).project_dialog);
  EXPECT_FALSE(app::projects_ui::home_state(*named.app).show_home);
}

TEST(StartScreen, TheLastProjectReopensOnlyWhenAskedAndStillThere) {
  test_support::TempDir dir("tembrix-start");
  test_app::RecordedApp a;
  const fs::path song = dir.path() / "Song";
  ASSERT_FALSE(a.setup("project_save", {{"path", song.string()}}).contains("error"));
  const auto remember = [&](bool reopen, const fs::path& path) {
    ASSERT_TRUE(library::change_settings(*a.app->host, [&](library::Settings& s) {
      s.reopen_last = reopen;
      s.recent = {library::Recent{path.string(), "Song", 1}};
    }));
  };

  remember(false, song);  // not asked: the home
  app::projects_ui::start_screen(*a.app, std::nullopt, false);
  EXPECT_TRUE(app::projects_ui::home_state(*a.app).show_home);

  app::projects_ui::home_state(*a.app).show_home = false;
  remember(true, dir.path() / "Gone");  // asked, but the folder is gone: the home
  app::projects_ui::start_screen(*a.app, std::nullopt, false);
  EXPECT_TRUE(app::projects_ui::home_state(*a.app).show_home);

  app::projects_ui::home_state(*a.app).show_home = false;
  remember(true, song);
  app::projects_ui::start_screen(*a.app, std::nullopt, false);
  EXPECT_FALSE(app::projects_ui::home_state(*a.app).show_home);
  ASSERT_TRUE(a.settle([&] { return a.app->status && a.app->status->text == "Opened Song"; }))
      << (a.app->status ? a.app->status->text : "no status");

  // A folder named on the command line opens by itself: nothing more here.
  test_app::RecordedApp named;
  app::projects_ui::start_screen(*named.app, std::nullopt, true);
  EXPECT_FALSE(app::projects_ui::home_state(*named.app).show_home);
  EXPECT_FALSE(app::projects_ui::home_state(*named.app).project_dialog);
}

}  // namespace
