/*
 * Exercises saving, loading and change tracking of projects against a fake host and scratch
 * folders on the real file system. Most tests put a project into the host's state, call
 * save_project, then compare three places: the returned JSON, the host's state and the files on
 * disk. Settings, the recent list and the saved snapshot hang on the same host, so one save can be
 * checked through each of them. Library state is read under lock_library(), and the order matters
 * where a test alters the host between saving and loading.
 */
#include "engine/library/project_io.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/saved_state.h"
#include "engine/library/settings_store.h"
#include "engine/model/project_file.h"
#include "tests/engine/library/fake_host.h"

namespace fs = std::filesystem;
using platform_test::read_file;
using platform_test::write_file;

namespace {

class Save : public ::testing::Test {
 protected:
  // Without a settings file the host has no place for the recent list or for backups of unsaved
  // projects. The unsaved audio folder has to exist before a test writes a recording into it.
  void SetUp() override {
    library::use_default_settings(host);
    fs::create_directories(unsaved());
  }
  fs::path unsaved() const { return scratch.library_dir() / "_unsaved" / "audio"; }
  model::Asset asset(const std::string& id, const fs::path& path) {
    model::Asset a;
    a.id = id;
    a.name = path.filename().string();
    a.path = path.string();
    return a;
  }

  // Declared before host, so it is constructed first and destroyed last; the host never exists
  // without its scratch folders.
  library_test::Scratch scratch;
  library_test::FakeHost host;
};

TEST_F(Save, SaveThenLoadGivesTheSameProject) {
  host.state().project = library_test::project_with_tracks("Song", 3);
  fs::path folder = scratch.root() / "Song";
  // The fourth argument asks for a detached copy. It is false here, so the open project itself
  // moves to the folder and the answer has no "copy" key.
  auto saved = library::save_project(host, folder, true, false, std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ((*saved)["saved"], (folder / "project.json").string());
  EXPECT_EQ((*saved)["path"], folder.string());
  EXPECT_EQ((*saved)["name"], "Song");
  EXPECT_EQ((*saved)["audio_copied_bytes"], 0);
  EXPECT_FALSE(saved->contains("copy"));
  EXPECT_EQ(host.state().project.path, folder.string());
  // A save in place raises the generation from 0 to 1, whereas a copy leaves it at 0.
  EXPECT_EQ(host.state().generation, 1u);
  EXPECT_EQ(host.state().captures, 1);
  EXPECT_FALSE(library::project_dirty(host));
  EXPECT_EQ(read_file(folder / ".tembrix" / "thumbnail.json"), "{\"name\":\"Song\"}");

  // Read back before the sample rate and history are changed below, because the comparison needs
  // the state exactly as the save left it.
  auto read = library::read_project_file(folder);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, host.state().project);

  // Recent list and session follow the save.
  auto recent = library::settings(host).recent;
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].path, folder.string());
  EXPECT_EQ(recent[0].name, "Song");

  // Loading installs at the engine's rate with empty histories and no unsaved changes.
  host.state().sample_rate = 44100;
  // Gives the undo history an entry, so that finding it empty afterwards proves that installing
  // cleared it.
  host.state().undo.push_back(host.state().project);
  library::install_project(host, std::move(*read));
  EXPECT_FALSE(host.playing);
  EXPECT_EQ(host.state().project.sample_rate, 44100);
  EXPECT_TRUE(host.state().undo.empty());
  // The rate was just replaced by the engine's, yet the project counts as unchanged because the
  // comparison with the saved copy leaves the rate out.
  EXPECT_FALSE(library::project_dirty(host));
  auto lock = host.lock_library();
  // The time kept after installing is that of project.json on disk, not the moment of loading.
  EXPECT_EQ(host.library_state().last_saved, library::modified_time(folder / "project.json"));
}

TEST_F(Save, GathersUnsavedRecordingsAndRepointsHistories) {
  write_file(unsaved() / "take.wav", "0123456789");
  fs::path outside = scratch.root() / "elsewhere" / "loop.wav";
  fs::create_directories(outside.parent_path());
  write_file(outside, "outside");
  model::Project& p = host.state().project = library_test::project_with_tracks("Rec", 1);
  // One asset lies in the unsaved folder and one elsewhere. Saving gathers the first and leaves
  // the second where the user has it.
  p.assets["a1"] = asset("a1", unsaved() / "take.wav");
  p.assets["a2"] = asset("a2", outside);
  model::Project earlier = p;
  earlier.assets["a3"] = asset("a3", unsaved() / "gone.wav");  // missing files are skipped
  host.state().undo.push_back(earlier);

  fs::path folder = scratch.root() / "Rec";
  // A different file of the same name is already in the way.
  fs::create_directories(folder / "audio");
  // The file in the way has 5 bytes and the recording 10, so it cannot pass for an earlier copy.
  // The recording must get a free name, "take 2.wav", and the other file is not overwritten.
  write_file(folder / "audio" / "take.wav", "other");
  auto saved = library::save_project(host, folder, true, false, std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  // The 10 bytes are those of take.wav alone: loop.wav is outside the unsaved folder and gone.wav
  // does not exist.
  EXPECT_EQ((*saved)["audio_copied_bytes"], 10);
  fs::path copy = folder / "audio" / "take 2.wav";
  EXPECT_EQ(read_file(copy), "0123456789");
  EXPECT_EQ(host.state().project.assets["a1"].path, copy.string());
  EXPECT_EQ(host.state().project.assets["a2"].path, outside.string());
  // History entries must follow the move too; otherwise an undo would bring back a path into the
  // unsaved folder and a project without its own folder.
  EXPECT_EQ(host.state().undo[0].assets["a1"].path, copy.string());
  EXPECT_EQ(host.state().undo[0].path, folder.string());
  EXPECT_EQ(library::read_project_file(folder)->assets["a1"].path, copy.string());
  EXPECT_EQ(host.state().whole_walks, 0);  // the history's heads are enough

  // Saving again in place copies nothing.
  auto again = library::save_project(host, folder, true, false, std::nullopt);
  ASSERT_TRUE(again);
  // After the first save a1 already points into the project's audio folder, so there is nothing
  // left to gather.
  EXPECT_EQ((*again)["audio_copied_bytes"], 0);
}

TEST_F(Save, SameSizedFileAtTheDestinationIsTakenAsTheCopy) {
  write_file(unsaved() / "t.wav", "abc");
  host.state().project.assets["a"] = asset("a", unsaved() / "t.wav");
  fs::path folder = scratch.root() / "Same";
  // The comma operator creates the folder first and then yields the file's path, so the folder
  // exists by the time write_file runs.
  write_file((fs::create_directories(folder / "audio"), folder / "audio" / "t.wav"), "xyz");
  auto saved = library::save_project(host, folder, true, false, std::nullopt);
  ASSERT_TRUE(saved);
  // Both files have 3 bytes but different contents. Size and name decide, so nothing is copied,
  // the asset is pointed at the existing file and no "t 2.wav" appears.
  EXPECT_EQ((*saved)["audio_copied_bytes"], 0);
  EXPECT_EQ(host.state().project.assets["a"].path, (folder / "audio" / "t.wav").string());
}

TEST_F(Save, CopyOnlyLeavesTheOpenProjectAlone) {
  host.state().project = library_test::project_with_tracks("Orig", 1);
  write_file(unsaved() / "t.wav", "abc");
  host.state().project.assets["a"] = asset("a", unsaved() / "t.wav");
  // Taken after the asset is added, so the later comparison also shows that the asset's path in
  // the open project was not redirected to the copy.
  const model::Project before = host.state().project;
  fs::path folder = scratch.root() / "Copy";
  auto saved = library::save_project(host, folder, true, true, std::string("Renamed"));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ((*saved)["copy"], true);
  EXPECT_EQ((*saved)["name"], "Renamed");
  EXPECT_EQ((*saved)["audio_copied_bytes"], 3);
  EXPECT_EQ(host.state().project, before);
  EXPECT_EQ(host.state().generation, 0u);
  EXPECT_TRUE(library::settings(host).recent.empty());
  auto read = library::read_project_file(folder);
  EXPECT_EQ(read->name, "Renamed");
  EXPECT_EQ(read->assets["a"].path, (folder / "audio" / "t.wav").string());
  auto lock = host.lock_library();
  // No saved snapshot may be recorded for a copy: the open project has still not been saved
  // anywhere.
  EXPECT_FALSE(host.library_state().saved_snapshot.has_value());
}

TEST_F(Save, InterruptedSaveChangesNothing) {
  host.state().project = library_test::project_with_tracks("Song", 2);
  fs::path folder = scratch.root() / "Song";
  ASSERT_TRUE(library::save_project(host, folder, false, false, std::nullopt));
  const std::string on_disk = read_file(folder / "project.json");
  // Makes the open project differ from its saved copy, so the failed save can be seen not to mark
  // it as saved.
  host.state().project.name = "Changed";
  {
    // The inner block releases the lock before save_project is called, and the interruption set
    // here applies to that next save.
    auto lock = host.lock_library();
    host.library_state().save_interruption = 10;
  }
  auto failed = library::save_project(host, fs::path(scratch.root() / "Other"), false, false, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "write interrupted (simulated crash)");
  // The failed save was aimed at "Other", but the project still belongs to "Song" and still has
  // its unsaved change.
  EXPECT_EQ(host.state().project.path, folder.string());
  EXPECT_TRUE(library::project_dirty(host));
  EXPECT_EQ(read_file(folder / "project.json"), on_disk);
  auto lock = host.lock_library();
  // The interruption is used up by the save it breaks, so a later save would not be cut short by
  // it.
  EXPECT_FALSE(host.library_state().save_interruption.has_value());
}

TEST_F(Save, RecentListHoldsThirtyNewestFirst) {
  // Adds 31 entries to a list that holds 30, so /p/0 falls off and /p/30 down to /p/1 remain,
  // newest first.
  for (int i = 0; i < 31; ++i) {
    ASSERT_TRUE(library::remember_recent(host, "/p/" + std::to_string(i), "P" + std::to_string(i)));
  }
  // A path already listed is moved and renamed instead of added twice, so the count stays 30 and
  // nothing more is dropped from the end.
  ASSERT_TRUE(library::remember_recent(host, "/p/5", "Again"));
  auto recent = library::settings(host).recent;
  ASSERT_EQ(recent.size(), 30u);
  EXPECT_EQ(recent[0].path, "/p/5");
  EXPECT_EQ(recent[0].name, "Again");
  EXPECT_EQ(recent[1].path, "/p/30");
  EXPECT_EQ(recent.back().path, "/p/1");  // /p/0 dropped, /p/5 moved to the front
  // Reads the file itself to show that the list in memory and the one on disk agree.
  auto file = library::read_settings(read_file(scratch.settings_dir() / "settings.json"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->recent, recent);
}

TEST_F(Save, ErrorTexts) {
  fs::path blocker = scratch.root() / "blocker";
  write_file(blocker, "x");
  fs::path bad_json = scratch.root() / "Bad";
  // The project text is valid on its own; the words after it are what make the file unacceptable.
  write_file((fs::create_directories(bad_json), bad_json / "project.json"),
             model::write_project(model::Project::new_("X", 48000)) + "\n trailing");
  fs::path unreadable = scratch.root() / "Empty";
  fs::create_directories(unreadable);

  // "blocker" is a regular file, so no folder can be created beneath it.
  auto save = library::save_project(host, blocker / "Song", false, false, std::nullopt);
  ASSERT_FALSE(save);
  // rfind with position 0 is a prefix test: it returns 0 when the text starts with the pattern.
  // The system's own wording after the prefix is left unchecked.
  EXPECT_EQ(save.error().rfind("cannot create " + (blocker / "Song").string() + ": ", 0), 0u) << save.error();

  auto trailing = library::read_project_file(bad_json);
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().rfind("not an Tembrix project: ", 0), 0u) << trailing.error();

  auto missing = library::read_project_file(unreadable);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "cannot read " + (unreadable / "project.json").string() + ": No such file or directory");

  // An audio file that cannot be copied ends the save before project.json is written.
  fs::create_directories(unsaved() / "sub");
  write_file(unsaved() / "sub" / "x.wav", "abc");
  host.state().project.assets["a"] = asset("a", unsaved() / "sub" / "x.wav");
  fs::path target = scratch.root() / "Target";
  fs::create_directories(target / "audio");
  // The recording lies in a subfolder "sub" of the unsaved folder. A file of that name in the
  // target's audio folder blocks the place where its copy would go.
  write_file(target / "audio" / "sub", "a file where a folder should be");
  auto copy = library::save_project(host, target, true, false, std::nullopt);
  ASSERT_FALSE(copy);
  EXPECT_FALSE(fs::exists(target / "project.json"));
  // The project stays unsaved in memory as well, so a failed gathering leaves no half-moved
  // project behind.
  EXPECT_FALSE(host.state().project.path.has_value());
}

TEST_F(Save, OpenProjectAndBackupsFolder) {
  library_test::FakeHost bare;  // no settings file
  // With neither a saved project nor a settings folder there is nowhere to keep backups. With a
  // settings folder, unsaved projects share "unsaved-backups" there; once saved, a project has its
  // own "backups" folder.
  EXPECT_EQ(library::backups_dir(bare), std::nullopt);
  EXPECT_EQ(library::backups_dir(host), scratch.settings_dir() / "unsaved-backups");
  fs::path folder = scratch.root() / "Song";
  EXPECT_FALSE(library::is_open_project(host, folder));
  ASSERT_TRUE(library::save_project(host, folder, false, false, std::nullopt));
  // The added "." spells the same folder differently, so a plain comparison of path texts would
  // not be enough.
  EXPECT_TRUE(library::is_open_project(host, folder / "."));
  EXPECT_EQ(library::backups_dir(host), folder / "backups");
}

TEST(Dirty, ComparesAgainstTheSavedCopyIgnoringPathAndRate) {
  library_test::FakeHost host;
  model::Project p = model::Project::new_("Untitled", 48000);
  // Nothing has been saved on this host, and an untouched "Untitled" project still counts as
  // unchanged; adding one track is enough to alter that.
  EXPECT_FALSE(library::dirty_against(host, p));
  p.tracks.push_back(model::Track::new_(model::TrackKind::audio, "A", 0));
  EXPECT_TRUE(library::dirty_against(host, p));
  host.state().project = p;
  // Takes the host's current project as the saved copy, so the project has to be assigned on the
  // line before.
  library::assume_saved(host);
  p.sample_rate = 44100;
  p.path = "/elsewhere";
  EXPECT_FALSE(library::dirty_against(host, p));
  // A track's name is content, unlike path and rate, so this edit shows that the comparison still
  // notices real changes.
  p.tracks[0].name = "B";
  EXPECT_TRUE(library::dirty_against(host, p));
}

}  // namespace
