/*
 * Checks how a project's cloud notes are kept in .tembrix/cloud.json: the exact text written,
 * which texts are accepted on reading, and what a failed write leaves behind. Each test works in
 * its own temporary folder and mostly goes through write_notes and read_notes as a pair. Reading
 * reports no error: notes that are absent or unusable come back with an empty id, which is what
 * the tests look for.
 */
#include "engine/cloud/notes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/platform/test_env.h"

namespace {

namespace tc = cloud;

TEST(CloudNotes, WritesTheirFormAndReadsBack) {
  platform_test::TempDir dir("cloud-notes");
  EXPECT_EQ(tc::read_notes(dir.path()), tc::Notes{});
  tc::Notes n;
  n.id = "abcdef12";
  n.auto_backup = true;
  // Given b first, the file still lists a first, and each entry becomes an array, so {1, 10, "aa"}
  // is written as [1,10,"aa"]. The snapshot and backup time are left out while unset.
  n.hashes = {{"b.wav", {2, 20, "bb"}}, {"a.wav", {1, 10, "aa"}}};
  ASSERT_TRUE(tc::write_notes(dir.path(), n).ok());
  const auto file = dir / ".tembrix" / "cloud.json";
  EXPECT_EQ(platform_test::read_file(file),
            R"({"id":"abcdef12","auto":true,"hashes":{"a.wav":[1,10,"aa"],"b.wav":[2,20,"bb"]}})");
  EXPECT_EQ(tc::read_notes(dir.path()), n);
  n.last_snapshot = "v1";
  n.last_backup_at = 99;
  ASSERT_TRUE(tc::write_notes(dir.path(), n).ok());
  EXPECT_EQ(tc::read_notes(dir.path()), n);

  struct Case {
    const char* text;
    bool usable;
  };
  // One bad field makes the whole record unusable, as do a repeated key and text after the closing
  // brace. A null time and an unknown key are tolerated. An id of 8 characters passes and one of 7
  // does not; at the other end 64 passes and 65 fails.
  const std::vector<Case> cases = {
      {R"({"hashes":{},"auto":false,"id":"abcdefgh","last_backup_at":null,"extra":1})", true},
      {R"({"id":"abcdefg"})", false},
      {R"({"id":"ABCDEFGH"})", false},
      {R"({"id":"-bcdefgh"})", false},
      {R"({"auto":true})", false},
      {R"({"id":"abcdefgh","last_backup_at":-5})", false},
      {R"({"id":"abcdefgh","last_backup_at":1.5})", false},
      {R"({"id":"abcdefgh","hashes":{"a":[1,2]}})", false},
      {R"({"id":"abcdefgh","id":"abcdefgh"})", false},
      {R"({"id":"abcdefgh"} x)", false},
  };
  for (const auto& c : cases) {
    platform_test::write_file(file, c.text);
    EXPECT_EQ(tc::read_notes(dir.path()).id.empty(), !c.usable) << c.text;
  }
  EXPECT_TRUE(tc::valid_project_id(std::string(64, 'a')));
}

TEST(CloudNotes, ReplaceTheFileByOneRename) {
  platform_test::TempDir dir("cloud-notes");
  const auto folder = dir / ".tembrix";
  // What an interrupted write of this process left under the temporary name is replaced.
  std::filesystem::create_directories(folder);
  platform_test::write_file(folder / ("cloud.json.tmp-" + std::to_string(getpid())), "half a record");
  tc::Notes n;
  n.id = "abcdef12";
  ASSERT_TRUE(tc::write_notes(dir.path(), n).ok());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"cloud.json"});
  EXPECT_EQ(tc::read_notes(dir.path()), n);

  // A rename that fails names the notes file and leaves no temporary file behind.
  std::filesystem::remove(folder / "cloud.json");
  // A file cannot be renamed over a directory, so this makes the last step of the write fail after
  // the temporary file has been made.
  std::filesystem::create_directory(folder / "cloud.json");
  platform_test::write_file(folder / "cloud.json" / "inside", "x");
  const auto st = tc::write_notes(dir.path(), n);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().rfind("Could not write " + (folder / "cloud.json").string() + " (", 0), 0u)
      << st.error();
  EXPECT_FALSE(std::filesystem::exists(folder / ("cloud.json.tmp-" + std::to_string(getpid()))));
  EXPECT_FALSE(tc::valid_project_id(std::string(65, 'a')));
}

TEST(CloudNotes, SwitchesAutoBackupAndMakesIds) {
  platform_test::TempDir dir("cloud-notes");
  // No notes exist yet, so switching the setting also has to create an id.
  ASSERT_TRUE(tc::set_auto(dir.path(), true).ok());
  const auto notes = tc::read_notes(dir.path());
  EXPECT_TRUE(notes.auto_backup);
  EXPECT_EQ(notes.id.size(), 20u);
  EXPECT_NE(tc::new_id(dir.path()), tc::new_id(dir.path()));
  // With a regular file in place of the project folder, .tembrix cannot be created beneath it, so
  // the error names that folder and not cloud.json.
  platform_test::write_file(dir / "file", "x");
  const auto st = tc::write_notes(dir / "file", notes);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().rfind("Could not write " + (dir / "file" / ".tembrix").string() + " (", 0), 0u)
      << st.error();
}

}  // namespace
