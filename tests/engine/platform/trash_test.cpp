/*
 * Moves real files, folders and links to a trash and checks where they land, what is recorded
 * about them and what stays untouched on failure. The fixture points XDG_DATA_HOME into a
 * temporary folder, so move_to_system_trash works on a private home Trash with "files" and "info"
 * side by side. move_to_trash is tested with a plain folder instead, named by TEMBRIX_TRASH_DIR or
 * by the caller. The last test leaves the temporary folder for /dev/shm, because it needs a second
 * file system, and cleans up there by itself.
 */
#include "engine/platform/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "tests/engine/platform/test_env.h"

namespace {

namespace fs = std::filesystem;
using platform_test::EnvGuard;
using platform_test::read_file;
using platform_test::TempDir;
using platform_test::write_file;

// A home Trash and a work folder of items in a temporary folder.
class TrashTest : public ::testing::Test {
 protected:
  // Only the work folder is made. "data" stays absent, so the first move has to create the Trash,
  // and a test can put a file in its place.
  void SetUp() override {
    env_.set("XDG_DATA_HOME", (tmp_.path() / "data").c_str());
    fs::create_directories(work());
  }
  fs::path work() const { return tmp_.path() / "work"; }
  fs::path trash() const { return tmp_.path() / "data" / "Trash"; }

  // Members are destroyed in reverse order: env_ restores the variables first, while tmp_ still
  // exists.
  TempDir tmp_;
  EnvGuard env_;
};

// A local time as the info file writes it: YYYY-MM-DDThh:mm:ss.
bool is_date(const std::string& text) {
  // Each 'd' stands for one digit and any other character for itself. This checks the shape, not
  // the calendar: "9999-99-99T99:99:99" would pass.
  const std::string form = "dddd-dd-ddTdd:dd:dd";
  if (text.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    // isdigit is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i])
      return false;
  }
  return true;
}

// The info file as file managers read it: the original place, percent-encoded, and the date.
void expect_info(const fs::path& info, const std::string& encoded_path) {
  // A failed ASSERT here leaves this helper alone; the calling test goes on.
  ASSERT_TRUE(fs::exists(info)) << info;
  const std::string text = read_file(info);
  const std::string head = "[Trash Info]\nPath=" + encoded_path + "\nDeletionDate=";
  ASSERT_TRUE(text.starts_with(head)) << text;
  ASSERT_TRUE(text.ends_with("\n")) << text;
  // What remains between the head and the final newline must be exactly the date, so an extra line
  // in the info file fails too.
  EXPECT_TRUE(is_date(text.substr(head.size(), text.size() - head.size() - 1))) << text;
}

TEST_F(TrashTest, MovesFileAndRecordsWhereItCameFrom) {
  // The name has a space and a non-ASCII letter to exercise the encoding: the space becomes %20
  // and the two UTF-8 bytes of é become %C3%A9, while slashes stay as they are.
  fs::path item = work() / "my take é.wav";
  write_file(item, "audio");
  auto result = platform::move_to_system_trash(item);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, trash() / "files" / "my take é.wav");
  EXPECT_FALSE(fs::exists(item));
  EXPECT_EQ(read_file(trash() / "files" / "my take é.wav"), "audio");
  expect_info(trash() / "info" / "my take é.wav.trashinfo", work().string() + "/my%20take%20%C3%A9.wav");
  // The mode must be exactly 0700, with nothing for group or others.
  EXPECT_EQ(fs::status(trash() / "files").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(TrashTest, TakenNamesGetNumbers) {
  struct Case {
    fs::path item;
    std::string trashed_as;
  };
  // The order matters, since each number depends on the names taken by earlier rows. The number
  // goes before the extension ("take 2.wav"), but at the end for a folder or for ".hidden", whose
  // leading dot starts no extension.
  const Case cases[] = {
      {work() / "a" / "take.wav", "take.wav"},   {work() / "b" / "take.wav", "take 2.wav"},
      {work() / "c" / "take.wav", "take 3.wav"}, {work() / "a" / "Song", "Song"},
      {work() / "b" / "Song", "Song 2"},         {work() / "a" / ".hidden", ".hidden"},
      {work() / "b" / ".hidden", ".hidden 2"},
  };
  for (const Case& c : cases) {
    fs::create_directories(c.item.parent_path());
    if (c.item.filename() == "Song") {
      fs::create_directories(c.item / "audio");
      // The content is the item's original path, so reading it back after the move shows which of
      // the items with the same name landed there.
      write_file(c.item / "audio" / "x.wav", c.item.string());
    } else {
      write_file(c.item, c.item.string());
    }
  }
  for (const Case& c : cases) {
    auto result = platform::move_to_system_trash(c.item);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, trash() / "files" / c.trashed_as);
    fs::path trashed = trash() / "files" / c.trashed_as;
    EXPECT_EQ(read_file(c.item.filename() == "Song" ? trashed / "audio" / "x.wav" : trashed),
              c.item.string());
    // The info file follows the new name, while its Path keeps the original one: "take
    // 2.wav.trashinfo" points to b/take.wav.
    expect_info(trash() / "info" / (c.trashed_as + ".trashinfo"), c.item.string());
  }
}

TEST_F(TrashTest, NameLeftInFilesWithoutInfoIsNotOverwritten) {
  fs::create_directories(trash() / "files");
  write_file(trash() / "files" / "take.wav", "older");
  write_file(work() / "take.wav", "newer");
  auto result = platform::move_to_system_trash(work() / "take.wav");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, trash() / "files" / "take 2.wav");
  EXPECT_EQ(read_file(trash() / "files" / "take.wav"), "older");
  // An info file left under the first name tried would give the older file a false origin.
  EXPECT_FALSE(fs::exists(trash() / "info" / "take.wav.trashinfo"));
}

TEST_F(TrashTest, SymbolicLinkGoesNotItsTarget) {
  write_file(work() / "target.wav", "audio");
  fs::create_symlink(work() / "target.wav", work() / "link.wav");
  auto result = platform::move_to_system_trash(work() / "link.wav");
  ASSERT_TRUE(result.ok()) << result.error();
  // is_symlink looks at the entry itself without following it, so a moved copy of the target would
  // fail here.
  EXPECT_TRUE(fs::is_symlink(trash() / "files" / "link.wav"));
  EXPECT_EQ(read_file(work() / "target.wav"), "audio");
}

// A trash folder of the program's own (TEMBRIX_TRASH_DIR, or a folder the caller names): items
// keep their names, a taken name gets a number after the whole name.
TEST_F(TrashTest, TrashFolderNumbersTakenNames) {
  const fs::path folder = tmp_.path() / "own trash";
  env_.set("TEMBRIX_TRASH_DIR", folder.c_str());
  struct Case {
    fs::path item;
    std::string lands_as;
  };
  const Case cases[] = {{work() / "a" / "take.wav", "take.wav"},
                        {work() / "b" / "take.wav", "take.wav 2"},
                        {work() / "a" / "Song", "Song"},
                        {work() / "b" / "Song" / "", "Song 2"}};  // a folder given with a trailing slash
  for (const Case& c : cases) {
    // A path ending in a slash has an empty filename(), so just the last row makes a folder;
    // "Song" in the row before is an ordinary file.
    const bool is_folder = c.item.filename().empty();
    const fs::path file = is_folder ? c.item / "audio.wav" : c.item;
    fs::create_directories(file.parent_path());
    write_file(file, c.lands_as);
    // With nullopt the caller names no folder, so the variable decides.
    auto result = platform::move_to_trash(c.item, std::nullopt);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->value(), folder / c.lands_as) << c.item;
    EXPECT_FALSE(fs::exists(c.item)) << c.item;
  }
  EXPECT_EQ(read_file(folder / "take.wav 2"), "take.wav 2");
  EXPECT_EQ(read_file(folder / "Song 2" / "audio.wav"), "Song 2");

  // A folder the caller names wins over the variable.
  const fs::path chosen = tmp_.path() / "chosen";
  write_file(work() / "c.wav", "c");
  // TEMBRIX_TRASH_DIR is still set here, which is what makes this a test of precedence.
  auto result = platform::move_to_trash(work() / "c.wav", chosen);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->value(), chosen / "c.wav");

  // Nothing to move: refused before any trash folder is made.
  const fs::path unmade = tmp_.path() / "unmade";
  result = platform::move_to_trash(work() / "gone.wav", unmade);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), (work() / "gone.wav").string() + " does not exist");
  EXPECT_FALSE(fs::exists(unmade));
}

TEST_F(TrashTest, FailuresNameThePathAndLeaveTheItem) {
  fs::path missing = work() / "gone.wav";
  auto result = platform::move_to_system_trash(missing);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "cannot move " + missing.string() + " to the Trash: No such file or directory");

  // A Trash that cannot be made (a file where its folder should be).
  write_file(tmp_.path() / "data", "");
  // With "data" now an empty file, nothing can be created below it, and the system's "Not a
  // directory" has to reach the message.
  fs::path item = work() / "take.wav";
  write_file(item, "audio");
  result = platform::move_to_system_trash(item);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "cannot move " + item.string() + " to the Trash: Not a directory");
  EXPECT_EQ(read_file(item), "audio");
}

TEST_F(TrashTest, ItemOnAnotherFileSystemGoesToThatFileSystemsTrash) {
  struct stat shm, here;
  // If /dev/shm were on the same device as the temporary folder, the item would not be on another
  // file system and the case would prove nothing.
  if (stat("/dev/shm", &shm) != 0 || stat(tmp_.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
      access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system at /dev/shm";
  }
  // mkdtemp writes the generated name over the X characters, so it needs a modifiable string.
  std::string templ = "/dev/shm/tembrix-test-XXXXXX";
  fs::path other = mkdtemp(templ.data());
  fs::path item = other / "take.wav";
  write_file(item, "audio");
  auto result = platform::move_to_system_trash(item);
  ASSERT_TRUE(result.ok()) << result.error();
  fs::path top_trash = fs::path("/dev/shm") / (".Trash-" + std::to_string(getuid()));
  // A successful result can still hold no path, so this is checked before the path is used.
  ASSERT_TRUE(*result);
  // Only the folder is compared: this Trash outlives the test and may already hold a take.wav,
  // which would give the item a number. The info name is therefore built from the name actually
  // returned.
  EXPECT_EQ(result->value().parent_path(), top_trash / "files");
  EXPECT_EQ(read_file(**result), "audio");
  fs::path info = top_trash / "info" / (result->value().filename().string() + ".trashinfo");
  expect_info(info, item.string());
  // Only our own entries go; the shared Trash folder may serve others.
  fs::remove(**result);
  fs::remove(info);
  fs::remove_all(other);
}

}  // namespace
