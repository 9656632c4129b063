/*
 * Tests that a file is replaced whole or not at all, first with a simulated interruption and then
 * by killing real child processes in the middle of saves. A write goes to a hidden temporary
 * beside the target, named after the target and the writing process, which then takes the target's
 * place. A temporary left in the folder is therefore the trace of a write that did not finish. The
 * last test follows the clean-up of such files when a project or the settings are opened.
 */
#include "engine/library/atomic_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "engine/library/host.h"
#include "engine/library/manage.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/settings_store.h"
#include "engine/model/project_file.h"
#include "tests/engine/library/fake_host.h"

namespace fs = std::filesystem;
using platform_test::read_file;
using platform_test::write_file;

namespace {

// Lists names that begin with a dot, the target's name and ".tmp-"; rfind with position 0 is a
// test for a prefix. For f.json that is ".f.json.tmp-" and whatever follows.
std::vector<fs::path> temp_files(const fs::path& folder, const std::string& target) {
  std::vector<fs::path> out;
  for (const fs::path& entry : library::scan_names(folder)) {
    if (entry.filename().string().rfind("." + target + ".tmp-", 0) == 0) out.push_back(entry);
  }
  return out;
}

TEST(WriteAtomic, CreatesMissingFoldersAndReplacesWhole) {
  platform_test::TempDir dir;
  fs::path file = dir.path() / "a" / "b" / "f.json";
  ASSERT_TRUE(library::write_atomic(file, "first"));
  ASSERT_TRUE(library::write_atomic(file, "second"));
  EXPECT_EQ(read_file(file), "second");
  EXPECT_TRUE(temp_files(file.parent_path(), "f.json").empty());
}

TEST(WriteAtomic, InterruptedWriteLeavesOldFileAndItsTemporaryUntilTheNextWrite) {
  platform_test::TempDir dir;
  fs::path file = dir.path() / "f.json";
  write_file(file, "old");
  std::string hundred(100, 'x');
  // The third argument stops the write after 10 of the 100 bytes and leaves things as a crash
  // would: the target untouched and a temporary of 10 bytes.
  auto interrupted = library::write_atomic(file, hundred, 10);
  ASSERT_FALSE(interrupted);
  EXPECT_EQ(interrupted.error(), "write interrupted (simulated crash)");
  EXPECT_EQ(read_file(file), "old");
  auto temps = temp_files(dir.path(), "f.json");
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_EQ(fs::file_size(temps.front()), 10u);
  // The name carries the writer's process id, which lets a later clean-up tell a dead writer from
  // a running one.
  EXPECT_NE(temps.front().filename().string().find(".tmp-" + std::to_string(getpid()) + "-"),
            std::string::npos);

  // The next write to the same target takes the leftover away, although the process named in it is
  // still running.
  ASSERT_TRUE(library::write_atomic(file, "new"));
  EXPECT_EQ(read_file(file), "new");
  EXPECT_TRUE(temp_files(dir.path(), "f.json").empty());
}

TEST(WriteAtomic, ErrorTexts) {
  platform_test::TempDir dir;
  write_file(dir.path() / "plain", "x");
  fs::path locked = dir.path() / "locked";
  fs::create_directories(locked);
  // Without write permission the folder can be entered and listed, but no temporary can be created
  // in it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // Only the start of each message is compared, since the end varies: the system's own error text,
  // or the process id and number in the temporary's name.
  struct Case {
    fs::path path;
    std::string starts;
  } cases[] = {{"/", "no parent folder"},
               {"", "no parent folder"},
               {dir.path() / "plain" / "sub" / "f.json",
                "cannot create " + (dir.path() / "plain" / "sub").string() + ": "},
               {locked / "f.json", "cannot write " + (locked / ".f.json.tmp-").string()},
               {dir.path() / "folder-in-the-way",
                "cannot write " + (dir.path() / "folder-in-the-way").string() + ": "}};
  // A folder where the file should go lets the temporary be written but not put in place. The
  // check after the loop shows that the failed write removed it again.
  fs::create_directories(dir.path() / "folder-in-the-way");
  bool root = geteuid() == 0;
  for (const Case& c : cases) {
    if (root && c.path.parent_path() == locked) continue;  // root writes anywhere
    auto written = library::write_atomic(c.path, "data");
    ASSERT_FALSE(written) << c.path;
    EXPECT_EQ(written.error().rfind(c.starts, 0), 0u) << written.error();
  }
  EXPECT_TRUE(temp_files(dir.path(), "folder-in-the-way").empty());
  fs::permissions(locked, fs::perms::owner_all);
}

// A child saves two projects into the folder in turn, over and over, until killed at a random
// moment. Returns the child's process id, reaped.
pid_t kill_saving_child(const fs::path& folder, const model::Project& a, const model::Project& b,
                        std::mt19937& random) {
  // The child never leaves its loop, so it cannot return into the test runner and run the
  // remaining tests a second time.
  pid_t child = fork();
  if (child == 0) {
    library_test::FakeHost host;
    for (int i = 0;; ++i) {
      host.state().project = (i % 2) ? a : b;
      (void)library::save_project(host, folder, false, false, std::nullopt);
    }
  }
  if (child < 0) return child;
  // Up to 40 ms, so the kill may fall before the first save, inside one or between two.
  usleep(std::uniform_int_distribution<int>(0, 40000)(random));
  kill(child, SIGKILL);
  int status = 0;
  // An ended process keeps its id until it is waited for. Without this the id would still exist,
  // and its temporaries could pass for those of a running process.
  waitpid(child, &status, 0);
  return child;
}

// A child saves two large projects in turn, over and over, and is killed at a random moment:
// project.json always reads back as one of the two, whole.
TEST(WriteAtomic, KilledSaveLeavesOneWholeProject) {
  library_test::Scratch scratch;
  fs::path folder = scratch.root() / "Big";
  model::Project a = library_test::project_with_tracks("Project A", 400);
  model::Project b = library_test::project_with_tracks("Project B", 600);
  {
    // Saved once before the first kill, so there is a whole file to read even if a child dies
    // before it has saved anything.
    library_test::FakeHost host;
    host.state().project = a;
    ASSERT_TRUE(library::save_project(host, folder, false, false, std::nullopt));
  }
  std::mt19937 random(12345);
  int caught_mid_write = 0;
  // At least 40 kills; on a busy machine the child can be slow to get going, so go on (up to
  // a limit) until one has landed inside a save.
  for (int round = 0; round < 40 || (caught_mid_write == 0 && round < 400); ++round) {
    ASSERT_GT(kill_saving_child(folder, a, b, random), 0);
    if (!temp_files(folder, "project.json").empty()) ++caught_mid_write;
    auto read = library::read_project_file(folder);
    ASSERT_TRUE(read) << "round " << round << ": " << read.error();
    read->path.reset();
    const std::string& name = read->name;
    ASSERT_TRUE(name == "Project A" || name == "Project B") << name;
    // The name decides which project to compare with. With 400 tracks in one and 600 in the other,
    // a mixture of the two could not match either.
    const model::Project& expected = name == "Project A" ? a : b;
    EXPECT_EQ(read->tracks.size(), expected.tracks.size());
    EXPECT_TRUE(read->tracks == expected.tracks) << "round " << round;
  }
  // The kills did land inside saves, not only between them.
  EXPECT_GT(caught_mid_write, 0);
}

// Opening the project or the settings removes the temporaries of killed writes; those of a
// running process (this one, its parent) stay, and so do names of other forms.
TEST(WriteAtomic, OpeningRemovesTemporariesOfKilledSaves) {
  library_test::Scratch scratch;
  const fs::path folder = scratch.root() / "Big";
  const model::Project a = library_test::project_with_tracks("Project A", 400);
  const model::Project b = library_test::project_with_tracks("Project B", 600);
  library_test::FakeHost host;
  host.state().project = a;
  ASSERT_TRUE(library::save_project(host, folder, false, false, std::nullopt));
  std::mt19937 random(777);
  pid_t dead = 0;
  // Stops at the first kill that leaves a temporary, so the id kept in dead is that of the process
  // that wrote it.
  for (int round = 0; round < 400 && temp_files(folder, "project.json").empty(); ++round)
    dead = kill_saving_child(folder, a, b, random);
  ASSERT_FALSE(temp_files(folder, "project.json").empty()) << "no kill landed inside a save";
  const std::string dead_id = std::to_string(dead);
  const std::string self = std::to_string(getpid());
  const std::string parent = std::to_string(getppid());
  fs::create_directories(folder / ".tembrix");
  const std::vector<fs::path> removed = {folder / ".tembrix" / (".thumbnail.json.tmp-" + dead_id + "-3"),
                                         scratch.settings_dir() / (".settings.json.tmp-" + dead_id + "-9")};
  // Two names carry the running parent's id or this process's own, one ends in "x" where a number
  // belongs, one lacks the leading dot, and the last is this process's own in the settings folder.
  const std::vector<fs::path> kept = {
      folder / (".project.json.tmp-" + self + "-1"), folder / (".project.json.tmp-" + parent + "-2"),
      folder / (".project.json.tmp-" + dead_id + "-x"), folder / ("project.json.tmp-" + dead_id + "-4"),
      scratch.settings_dir() / (".settings.json.tmp-" + self + "-5")};
  fs::create_directories(scratch.settings_dir());
  for (const fs::path& file : removed) write_file(file, "part");
  for (const fs::path& file : kept) write_file(file, "part");

  // Loading clears the project folder and its .tembrix subfolder; the call after it clears the
  // settings folder.
  ASSERT_TRUE(library::load(host, {{"path", folder.string()}}));
  library::use_settings_file(host, scratch.settings_dir() / "settings.json");
  // The killed child's real temporary has a number the test does not know. So instead of naming
  // it, the test requires that whatever is left be one of the files to keep.
  for (const fs::path& file : temp_files(folder, "project.json"))
    EXPECT_TRUE(std::count(kept.begin(), kept.end(), file) == 1) << file << " is left";
  for (const fs::path& file : removed) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
}

}  // namespace
