// The projects home host: its "Back to" label and the choices it carries out against a real
// library in a temporary folder (commands recorded, not run, unless said).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/app/projects/home_host.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "engine/engine/engine.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Action = app::firstrun::HomeAction;
using Dialog = app::projects_ui::ProjectDialog;

// Builds the choice the home screen would report for a row. The entry's path is copied from
// `a.path`, because the parameter `path` has already been moved from at that point.
Action act(Action::Kind kind, std::string path = {}, std::string name = {}) {
  Action a{kind, std::move(path), std::nullopt, {}};
  a.entry.path = a.path;
  a.entry.name = std::move(name);
  return a;
}

// The label is an optional: it has no value for a project with neither folder nor track. Setting
// the path alone is enough to bring it back, as no track is ever added here.
TEST(HomeBackLabel, CutsLongNamesAndHidesForAnEmptyProject) {
  model::Project p;
  p.name = "Song";
  EXPECT_FALSE(app::projects_ui::back_label(p).has_value());  // no folder, no track
  p.path = "/music/Song";
  const std::string thirty(30, 'a');
  struct Case {
    std::string name, label;
  };
  // Thirty characters are the limit. A name of 30 stays whole, while one of 31 keeps 29 and gains
  // the ellipsis, so the shown name is again 30 characters wide.
  const Case cases[] = {
      {thirty, "Back to " + thirty},
      {thirty + "b", "Back to " + std::string(29, 'a') + "\u2026"},
      {"Song", "Back to Song"},
  };
  for (const Case& c : cases) {
    p.name = c.name;
    EXPECT_EQ(app::projects_ui::back_label(p), c.label);
  }
  // Characters, not bytes: 31 two-byte letters are cut to 29.
  std::string accented;
  for (int i = 0; i < 31; ++i) accented += "\u00e9";
  p.name = accented;
  // The name is 62 bytes long, and 29 letters of two bytes make the 58 kept here. A count by bytes
  // would cut it much sooner.
  EXPECT_EQ(*app::projects_ui::back_label(p), "Back to " + accented.substr(0, 58) + "\u2026");
}

// `dir_` is declared before `a_`, so it is destroyed after it and the folder object outlives the
// application that uses its paths. Keep that order.
class Home : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings file is chosen before the change below, so that the change applies to the
    // test's own file. A failed assertion in SetUp keeps the test body from running.
    library::use_settings_file(host(), dir_.path() / "settings.json");
    ASSERT_TRUE(library::change_settings(
        host(), [this](library::Settings& s) { s.library_folders = {(dir_.path() / "lib").string()}; }));
    // The home starts visible so that the tests can see a choice hide it.
    app::projects_ui::home_state(*a_.app).show_home = true;
  }
  library::Host& host() { return *library::host_of(*a_.engine); }
  // Only composes a path inside the library folder set in SetUp; it creates nothing on disk.
  std::string folder(const char* name) { return (dir_.path() / "lib" / name).string(); }

  test_support::TempDir dir_;
  test_app::RecordedApp a_;
};

// Choosing New only fills the dialog slot. With nothing open the tempo is 120 and the template
// index 0.
TEST_F(Home, NewProjectProposesTheLibraryAndTempo) {
  app::projects_ui::carry_out(*a_.app, act(Action::Kind::New));
  ASSERT_TRUE(app::projects_ui::home_state(*a_.app).project_dialog.has_value());
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->kind, Dialog::Kind::New);
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->bpm, 120);
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->location, (dir_.path() / "lib").string());
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->template_index, 0u);
  // An open project lends its tempo; a template card's index is passed on.
  a_.setup("project_set", {{"bpm", 97.0}});
  a_.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  Action with_template = act(Action::Kind::New);
  with_template.template_index = 2;
  // The dialog from the first choice is still in the slot, so the values 97 and 2 below also show
  // that a second choice replaces it.
  app::projects_ui::carry_out(*a_.app, with_template);
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->bpm, 97);
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->template_index, 2u);
  // No command goes out until the dialog is confirmed. The setup calls above do not count as sent.
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(Home, OpeningAsksAboutUnsavedChangesAndTheOpenProjectOnlyHides) {
  // Saving gives the open project the folder Alpha, which the first choice below is compared with.
  // That choice adds a trailing slash and must still be recognised as the same folder.
  ASSERT_FALSE(a_.setup("project_save", {{"path", folder("Alpha")}}).contains("error"));
  // The project already open: the home hides, nothing loads.
  app::projects_ui::carry_out(*a_.app, act(Action::Kind::Open, folder("Alpha") + "/", "Alpha"));
  EXPECT_FALSE(app::projects_ui::home_state(*a_.app).show_home);
  // An empty list of reply handlers means that no command is waiting for an answer.
  EXPECT_TRUE(a_.app->reply_fns.empty());

  // Another project while this one has unsaved changes: the prompt holds the load.
  app::projects_ui::home_state(*a_.app).show_home = true;
  // A track added after the save is what makes the project unsaved.
  a_.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  app::projects_ui::carry_out(*a_.app, act(Action::Kind::Open, folder("Beta"), "Beta"));
  ASSERT_TRUE(app::projects_ui::home_state(*a_.app).project_dialog.has_value());
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->kind, Dialog::Kind::Unsaved);
  // The dialog carries the postponed load as a step, holding the command, its arguments and the
  // status text for when it is done.
  ASSERT_TRUE(app::projects_ui::home_state(*a_.app).project_dialog->step.has_value());
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->step->command, "project_load");
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->step->args["path"], folder("Beta"));
  // The status names the folder, whatever name the list shows for it.
  app::projects_ui::LibraryEntry renamed;
  renamed.name = "Renamed";
  renamed.path = folder("Beta");
  app::projects_ui::home_state(*a_.app).library = std::vector<app::projects_ui::LibraryEntry>{renamed};
  app::projects_ui::carry_out(*a_.app, act(Action::Kind::Open, folder("Beta"), "Renamed"));
  // "Beta" is the last part of the path, although both the action and the library entry say
  // "Renamed".
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->step->done_text, "Opened Beta");
  EXPECT_TRUE(a_.app->reply_fns.empty());

  // Row choices fill the dialog slot.
  app::projects_ui::carry_out(*a_.app, act(Action::Kind::Duplicate, folder("Alpha"), "Alpha"));
  // The Duplicate dialog takes the place of the unsaved-changes prompt, as there is one slot for
  // both.
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->kind, Dialog::Kind::Duplicate);
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->name, "Alpha copy");
  app::projects_ui::carry_out(*a_.app, act(Action::Kind::Hide));
  EXPECT_FALSE(app::projects_ui::home_state(*a_.app).show_home);
}

// The project is saved and its folder then moved away, so the old path leads nowhere.
// locate_project takes that old path first and the folder the user picked second.
TEST_F(Home, LocatingInTheWrongFolderSaysSoAndTheRightOneFindsIt) {
  ASSERT_FALSE(a_.setup("project_save", {{"path", folder("Gamma")}}).contains("error"));
  const fs::path moved = dir_.path() / "elsewhere" / "Gamma";
  // Only the parent is created, because a rename needs its destination's parent to exist.
  fs::create_directories(moved.parent_path());
  fs::rename(folder("Gamma"), moved);

  // A folder without a project (the library refuses it).
  fs::create_directories(dir_.path() / "empty");
  app::projects_ui::locate_project(*a_.app, folder("Gamma"), (dir_.path() / "empty").string());
  ASSERT_TRUE(app::projects_ui::home_state(*a_.app).project_dialog.has_value());
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->kind, Dialog::Kind::Notice);
  EXPECT_EQ(app::projects_ui::home_state(*a_.app).project_dialog->title, "That folder is not the project");
  EXPECT_FALSE(app::projects_ui::home_state(*a_.app).project_dialog->message.empty());
  EXPECT_TRUE(app::projects_ui::home_state(*a_.app).in_flight);  // the list is asked for again

  // The notice from the failed attempt has to be cleared first, or the check that success leaves
  // no dialog could be failed by the old one.
  app::projects_ui::home_state(*a_.app).project_dialog.reset();
  app::projects_ui::locate_project(*a_.app, folder("Gamma"), moved.string());
  EXPECT_FALSE(app::projects_ui::home_state(*a_.app).project_dialog.has_value());
  ASSERT_TRUE(a_.app->status.has_value());
  EXPECT_EQ(a_.app->status->text, "Project located");
}

}  // namespace
