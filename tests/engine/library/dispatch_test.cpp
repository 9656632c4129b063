/*
 * Calls library::dispatch by command name and JSON arguments against a FakeHost, so names,
 * argument rules, answers and error texts are checked without a real engine. The fixture gives
 * each test fresh scratch folders and a host on the default settings. Its run helper peels off the
 * outer optional, which tells whether the name belongs to the library, and leaves the inner
 * result, which tells whether the command worked. The order of calls within a test matters, since
 * a save, an autosave or a forget changes what the next command sees.
 */
#include "engine/library/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/library/host.h"
#include "engine/library/project_io.h"
#include "engine/library/settings_store.h"
#include "tests/engine/library/fake_host.h"

namespace fs = std::filesystem;
using nlohmann::json;
using platform_test::read_file;
using platform_test::write_file;

namespace {

class Dispatch : public ::testing::Test {
 protected:
  // The bare hosts made further down skip this call and so have no settings folder in use; two
  // tests rely on that difference.
  void SetUp() override { library::use_default_settings(host); }
  commands::CmdResult run(std::string_view name, const json& args = json::object()) {
    auto answer = library::dispatch(host, name, args);
    EXPECT_TRUE(answer.has_value()) << name;
    // An unowned name is recorded as a failure above and then becomes an error result, so the
    // caller never moves from an empty optional.
    return answer ? std::move(*answer) : commands::error("not mine");
  }

  // Declared before host, so the environment already points at the scratch folders when the host
  // is built, and the host is destroyed first.
  library_test::Scratch scratch;
  library_test::FakeHost host;
};

TEST_F(Dispatch, OtherNamesAreNotMine) {
  // Names match exactly: one letter more, one letter fewer, another case and the empty name are
  // all passed over.
  for (const char* name :
       {"project_savex", "Project_save", "project_sav", "track_add", "", "PROJECT_STATUS"}) {
    EXPECT_FALSE(library::dispatch(host, name, json::object()).has_value()) << name;
  }
}

TEST_F(Dispatch, StatusOfANeverSavedProject) {
  auto status = run("project_status");
  ASSERT_TRUE(status);
  // Comparing the whole object also catches an added or dropped key. Facts that do not exist yet
  // are null, not left out.
  EXPECT_EQ(*status, (json{{"name", "Untitled"},
                           {"path", nullptr},
                           {"saved_to_disk", false},
                           {"unsaved_changes", false},
                           {"tracks", 0},
                           {"last_saved", nullptr},
                           {"last_saved_label", nullptr},
                           {"autosave",
                            {{"on", true},
                             {"minutes", 3.0},
                             {"keep", 10},
                             {"last", nullptr},
                             {"last_label", nullptr},
                             {"file", nullptr}}},
                           {"recovery", nullptr}}));
}

TEST_F(Dispatch, SaveTargets) {
  fs::path base = scratch.library_dir();
  fs::create_directories(base / "Demo");
  fs::create_directories(base / "Demo 2");
  write_file(base / "Demo" / "project.json", "{}");
  write_file(base / "Demo 2" / "project.json", "{}");
  host.state().project.name = "Demo";
  auto first = run("project_save");
  ASSERT_TRUE(first) << first.error();
  // "Demo" and "Demo 2" are taken, so a project named Demo without a folder of its own gets the
  // next free number.
  EXPECT_EQ((*first)["path"], (base / "Demo 3").string());

  // Saved once, later saves go to the project's own folder.
  auto again = run("project_save", {{"path", ""}});
  // An empty path counts as none given; without that rule this save would look for another free
  // name.
  EXPECT_EQ((*again)["path"], (base / "Demo 3").string());

  // A path ending in project.json means the folder that holds it, but a last part that is just
  // ".json" stays a folder name.
  auto into_song = run("project_save", {{"path", (scratch.root() / "Song" / "project.json").string()}});
  EXPECT_EQ((*into_song)["path"], (scratch.root() / "Song").string());
  auto dot_json = run("project_save", {{"path", (scratch.root() / "Song" / ".json").string()}});
  EXPECT_EQ((*dot_json)["path"], (scratch.root() / "Song" / ".json").string());
  auto home = run("project_save", {{"path", "~/Tilde"}});
  EXPECT_EQ((*home)["path"], (scratch.home() / "Tilde").string());

  auto status = run("project_status");
  EXPECT_EQ((*status)["path"], (scratch.home() / "Tilde").string());
  EXPECT_EQ((*status)["saved_to_disk"], true);
  EXPECT_EQ((*status)["unsaved_changes"], false);
  EXPECT_TRUE((*status)["last_saved"].is_number());
  // The time of day varies, so just the start is compared; rfind from position 0 can match nowhere
  // else.
  EXPECT_TRUE((*status)["last_saved_label"].get<std::string>().rfind("Today ", 0) == 0);

  // A relative path is taken inside the library folder and answered absolute; ".." cannot lead
  // out of it.
  auto inside = run("project_save", {{"path", "Inside/../Song"}});
  ASSERT_TRUE(inside) << inside.error();
  EXPECT_EQ((*inside)["path"], (base / "Song").string());
  auto outside = run("project_save", {{"path", "../z1/a"}});
  ASSERT_FALSE(outside);
  EXPECT_NE(outside.error().find("../z1/a leads out of the library folder"), std::string::npos)
      << outside.error();
  // The refusal must come before any folder is created.
  EXPECT_FALSE(fs::exists(base.parent_path() / "z1"));
}

TEST_F(Dispatch, AutosaveForceDefaultsToTrue) {
  ASSERT_TRUE(run("project_autosave", {{"force", false}}));  // nothing to compare with yet: writes
  auto skipped = run("project_autosave", {{"force", false}});
  ASSERT_TRUE(skipped);
  EXPECT_EQ((*skipped)["skipped"], true);
  // Text, null and an array do not switch force off; it takes a real JSON false.
  for (json args : {json::object(), json{{"force", "no"}}, json(nullptr), json::array()}) {
    auto forced = run("project_autosave", args);
    ASSERT_TRUE(forced) << args;
    EXPECT_TRUE(forced->contains("file")) << args;
  }
  auto backups = run("project_backups");
  ASSERT_TRUE(backups);
  // One unforced write and four forced ones make five; the skipped run added no file.
  EXPECT_EQ((*backups)["backups"].size(), 5u);
  // Within one second the listing orders by name; the status names the last one written.
  auto status = run("project_status");
  EXPECT_TRUE(fs::exists((*status)["autosave"]["file"].get<std::string>()));
  EXPECT_EQ((*status)["autosave"]["file"].get<std::string>().rfind(
                (scratch.settings_dir() / "unsaved-backups" / "autosave-").string(), 0),
            0u);

  // With no settings folder there is nothing to list, which is an empty answer and not an error.
  // The double star opens the optional, then the result.
  library_test::FakeHost bare;
  EXPECT_EQ(**library::dispatch(bare, "project_backups", json::object()), (json{{"backups", json::array()}}));
}

TEST_F(Dispatch, ForgetRemovesEveryEntryOfTheFolder) {
  fs::path song = scratch.root() / "Song";
  fs::create_directories(song);
  // Link and Song are two spellings of one folder, so forgetting the real path must drop both
  // entries and leave just Old.
  fs::create_directory_symlink(song, scratch.root() / "Link");
  ASSERT_TRUE(library::remember_recent(host, (scratch.root() / "Link").string(), "Via link"));
  ASSERT_TRUE(library::remember_recent(host, "/gone/Old", "Old"));
  ASSERT_TRUE(library::remember_recent(host, song.string(), "Song"));
  auto forgotten = run("project_forget", {{"path", song.string()}});
  ASSERT_TRUE(forgotten);
  EXPECT_EQ(*forgotten, (json{{"forgotten", song.string()}}));
  auto recent = library::settings(host).recent;
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].path, "/gone/Old");
  // The change must reach the settings file too, not just the list in memory.
  EXPECT_EQ(library::read_settings(read_file(scratch.settings_dir() / "settings.json"))->recent, recent);

  EXPECT_TRUE(run("project_forget", {{"path", "/gone/Old"}}));
  // Forgetting a path that is not listed still succeeds.
  EXPECT_TRUE(run("project_forget", {{"path", "/never/there"}}));
  EXPECT_TRUE(library::settings(host).recent.empty());
}

TEST_F(Dispatch, ErrorTexts) {
  struct Case {
    const char* name;
    json args;
    std::string error;
  } cases[] = {
      {"project_forget", {{"path", ""}}, "missing 'path'"},
      {"project_forget", json::object(), "missing 'path'"},
      {"project_forget", {{"path", 3}}, "missing 'path'"},
  };
  for (const Case& c : cases) {
    auto result = run(c.name, c.args);
    ASSERT_FALSE(result) << c.name << " " << c.args;
    EXPECT_EQ(result.error(), c.error);
  }
  library_test::FakeHost bare;
  auto nowhere = library::dispatch(bare, "project_autosave", json::object());
  EXPECT_EQ(nowhere->error(), "nowhere to autosave: the project is unsaved and no settings folder is in use");

  write_file(scratch.root() / "file", "x");
  auto blocked = run("project_save", {{"path", (scratch.root() / "file" / "Song").string()}});
  ASSERT_FALSE(blocked);
  // What follows the colon is the system's own reason, so the comparison stops there.
  EXPECT_EQ(blocked.error().rfind("cannot create " + (scratch.root() / "file" / "Song").string() + ": ", 0),
            0u);
}

}  // namespace
