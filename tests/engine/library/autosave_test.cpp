/*
 * Tests autosaving against a fake host and a scratch settings folder. An unsaved project goes to
 * unsaved-backups beside the settings, a saved one to the backups folder inside its own. Unless
 * forced, an autosave is skipped when nothing changed since the last save or autosave; after
 * writing, old files are pruned to the count in the settings. backup_unsaved builds on the same
 * writing to make a safety copy when work would be lost. The last test runs the real background
 * thread and so takes several seconds.
 */
#include "engine/library/autosave.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/settings_store.h"
#include "engine/model/project_file.h"
#include "tests/engine/library/fake_host.h"

namespace fs = std::filesystem;
using platform_test::read_file;
using platform_test::set_mtime;
using platform_test::write_file;

namespace {

class Autosave : public ::testing::Test {
 protected:
  // Without a settings folder an unsaved project has nowhere to be autosaved, as the test with a
  // bare host shows.
  void SetUp() override { library::use_default_settings(host); }
  fs::path unsaved_backups() const { return scratch.settings_dir() / "unsaved-backups"; }

  // Declared before the host, so the scratch folder exists first and is destroyed last.
  library_test::Scratch scratch;
  library_test::FakeHost host;
};

TEST_F(Autosave, UnforcedWritesOnceThenSkipsUntilAChange) {
  auto first = library::autosave_now(host, false);
  ASSERT_TRUE(first) << first.error();
  fs::path file = (*first)["file"].get<std::string>();
  EXPECT_EQ(file.parent_path(), unsaved_backups());
  // The autosave holds exactly the text of a normal project file, so it can be opened like one.
  EXPECT_EQ(read_file(file), model::write_project(host.state().project));
  EXPECT_EQ((*first)["kept"], 1);
  EXPECT_EQ((*first)["removed_old"], 0);
  EXPECT_EQ((*first)["clock"].get<std::string>().size(), 5u);

  auto second = library::autosave_now(host, false);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (nlohmann::json{{"skipped", true},
                                     {"reason", "nothing changed since the last save or autosave"}}));

  host.state().project.sample_rate = 44100;  // a rate change is no edit
  EXPECT_TRUE((*library::autosave_now(host, false)).contains("skipped"));

  host.state().project.bpm = 99;
  EXPECT_TRUE((*library::autosave_now(host, false)).contains("file"));
  // The library state is read under its lock. It is taken only after the last autosave, so no call
  // into the library runs while the test holds it.
  auto lock = host.lock_library();
  EXPECT_TRUE(host.library_state().autosaved_snapshot.has_value());
  EXPECT_FALSE(host.library_state().saved_snapshot.has_value());  // autosave is no save
}

TEST_F(Autosave, NamesWithinOneSecondCountUp) {
  auto a = library::autosave_now(host, true);
  auto b = library::autosave_now(host, true);
  ASSERT_TRUE(a && b);
  std::string first = fs::path((*a)["file"].get<std::string>()).filename().string();
  std::string second = fs::path((*b)["file"].get<std::string>()).filename().string();
  // The name has a fixed length: a date of eight digits, a dash, a time of six digits and the
  // extension.
  ASSERT_EQ(first.size(), std::string("autosave-20261217-120000.json").size()) << first;
  EXPECT_EQ(first.rfind("autosave-", 0), 0u);
  // The clock may move on to the next second between the two calls. Then the names differ by
  // themselves and there is no suffix to check.
  if ((*a)["time"] == (*b)["time"]) {
    // Cuts the five characters of ".json" and puts "-2" before the extension.
    EXPECT_EQ(second, first.substr(0, first.size() - 5) + "-2.json");
  }
}

// Five old files and the new one make six. Keeping 3 removes 3; keeping 0 still leaves the file
// just written and removes 5; keeping 200 removes none.
TEST_F(Autosave, PrunesToTheRetentionCount) {
  struct Case {
    std::uint64_t keep;
    std::uint64_t kept;
    std::uint64_t removed;
  } cases[] = {{3, 3, 3}, {0, 1, 5}, {200, 6, 0}};
  for (const Case& c : cases) {
    fs::remove_all(unsaved_backups());
    fs::create_directories(unsaved_backups());
    for (int i = 0; i < 5; ++i) {
      fs::path old = unsaved_backups() / ("autosave-20200101-00000" + std::to_string(i) + ".json");
      write_file(old, "{}");
      // Old times one second apart give a definite order by age, with the new autosave ahead of
      // them all.
      set_mtime(old, 1577836800 + i);
    }
    // Lacks the "autosave-" prefix, so it is neither counted nor removed, even when only one
    // autosave is kept.
    write_file(unsaved_backups() / "notes.json", "{}");
    ASSERT_TRUE(library::change_settings(host, [&](library::Settings& s) { s.autosave_keep = c.keep; }));
    auto saved = library::autosave_now(host, true);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ((*saved)["kept"], c.kept) << c.keep;
    EXPECT_EQ((*saved)["removed_old"], c.removed) << c.keep;
    auto left = library::backups_in(unsaved_backups());
    EXPECT_EQ(left.size(), c.kept);
    // The list starts with the newest, which must be the file just written: pruning may not take
    // it.
    EXPECT_EQ(left.front()["file"], (*saved)["file"]);
    EXPECT_TRUE(fs::exists(unsaved_backups() / "notes.json"));
  }
}

TEST_F(Autosave, BackupsListNewestFirst) {
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(library::backups_in(scratch.root() / "none").empty());
  fs::path folder = scratch.root() / "b";
  fs::create_directories(folder);
  for (const char* name :
       {"autosave-1.json", "autosave-2.json", "autosave-3.json", "other.json", "autosave-4.txt"}) {
    write_file(folder / name, "12345");
  }
  // The lowest name gets the latest time, which shows that time decides before the name does. Of
  // the five files only three have both the prefix and the .json extension.
  set_mtime(folder / "autosave-1.json", 2000);
  set_mtime(folder / "autosave-2.json", 1000);
  set_mtime(folder / "autosave-3.json", 1000);
  auto list = library::backups_in(folder);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "autosave-1.json");
  EXPECT_EQ(list[1]["name"], "autosave-3.json");  // equal times: greater path first
  EXPECT_EQ(list[2]["name"], "autosave-2.json");
  EXPECT_EQ(list[0]["time"], 2000);
  EXPECT_EQ(list[0]["bytes"], 5);
  EXPECT_TRUE(list[0].contains("when") && list[0].contains("clock"));
}

TEST_F(Autosave, NowhereToAutosaveWithoutSettingsFolder) {
  library_test::FakeHost bare;
  auto result = library::autosave_now(bare, true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "nowhere to autosave: the project is unsaved and no settings folder is in use");
  // Without a track there would be nothing to lose, and backup_unsaved would return nothing
  // instead of trying.
  bare.state().project.tracks.push_back(model::Track::new_(model::TrackKind::audio, "A", 0));
  auto backup = library::backup_unsaved(bare);
  ASSERT_TRUE(backup);
  // A copy that fails is not an error of the call: the caller still learns that there are unsaved
  // changes, with a null backup and the reason.
  EXPECT_EQ(*backup, (nlohmann::json{
                         {"unsaved_changes", true}, {"backup", nullptr}, {"backup_error", result.error()}}));
}

TEST_F(Autosave, SafetyCopyOnlyWhenSomethingWouldBeLost) {
  EXPECT_EQ(library::backup_unsaved(host), std::nullopt);  // clean
  host.state().project.assets["a"] = model::Asset{"a", "a.wav", "/x/a.wav", 1, 48000, 1, 1};
  EXPECT_EQ(library::backup_unsaved(host),
            std::nullopt);  // dirty, but untouched unsaved project without tracks
  host.state().project.tracks.push_back(model::Track::new_(model::TrackKind::audio, "A", 0));
  auto backup = library::backup_unsaved(host);
  ASSERT_TRUE(backup);
  EXPECT_EQ((*backup)["unsaved_changes"], true);
  EXPECT_TRUE(fs::exists((*backup)["backup"].get<std::string>()));

  // A saved project with changes is copied into its own backups folder.
  fs::path folder = scratch.root() / "Song";
  ASSERT_TRUE(library::save_project(host, folder, false, false, std::nullopt));
  // Saving makes the project clean again, so no copy is made until the tempo changes below.
  EXPECT_EQ(library::backup_unsaved(host), std::nullopt);
  host.state().project.bpm = 90;
  auto saved_backup = library::backup_unsaved(host);
  ASSERT_TRUE(saved_backup);
  EXPECT_EQ(fs::path((*saved_backup)["backup"].get<std::string>()).parent_path(), folder / "backups");
}

TEST_F(Autosave, DeviceStatesAreWrittenIntoTheAutosave) {
  host.state().project = library_test::project_with_tracks("S", 1);
  model::Plugin device;
  device.id = "fx_abcdef";
  device.type = "eq";
  host.state().project.tracks[0].chain.push_back(device);
  ASSERT_TRUE(library::autosave_now(host, true));
  EXPECT_EQ(host.state().captures, 0);  // no state texts kept: nothing to write
  // The key is the device's id, which is how the text finds its way into that device's state in
  // the written file.
  host.state().plugin_states["fx_abcdef"] = "{\"x\":1}";
  auto saved = library::autosave_now(host, true);
  ASSERT_TRUE(saved);
  EXPECT_EQ(host.state().captures, 1);
  auto read = model::read_project(read_file((*saved)["file"].get<std::string>()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->tracks[0].chain[0].state, "{\"x\":1}");
}

TEST(AutosaveThread, RunsOnItsOwnThreadAtTheShortestInterval) {
  library_test::Scratch scratch;
  auto host = std::make_shared<library_test::FakeHost>();
  library::use_default_settings(*host);
  // Zero does not switch autosaving off here; the thread still runs, at its shortest interval.
  ASSERT_TRUE(library::change_settings(*host, [](library::Settings& s) { s.autosave_minutes = 0; }));
  // Set before the thread starts, so that even its first attempt is held back.
  host->held_back = true;
  library::start_autosave(host);
  library::start_autosave(host);  // once per engine
  fs::path folder = scratch.settings_dir() / "unsaved-backups";
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  EXPECT_TRUE(library::backups_in(folder).empty());  // held back while recording
  host->held_back = false;
  // Eight seconds is only the upper limit; the loop ends as soon as a file appears.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (library::backups_in(folder).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // One file is expected: the project does not change, so a further unforced autosave would be
  // skipped.
  EXPECT_EQ(library::backups_in(folder).size(), 1u);

  // The thread's name (Linux keeps 15 characters of it).
  bool found = false;
  // Linux has one folder here for each thread of the process, and its comm file holds the thread's
  // name and a newline. "tembrix-autosav" is exactly 15 characters.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    if (read_file(task.path() / "comm") == "tembrix-autosav\n") found = true;
  }
  EXPECT_TRUE(found);
}

}  // namespace
