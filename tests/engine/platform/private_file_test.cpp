/*
 * Checks how a private file is written and how a private work folder is chosen. A written file
 * must end up with exactly the given bytes and mode 0600, whatever stood at the path before, and a
 * failed write must leave nothing behind. The folder has a fixed name per user as long as that
 * name is fit to use, and otherwise a fresh name beside it. The tests work on real files in a
 * temporary folder and read modes back with lstat, so a link is not mistaken for its target.
 */
#include "engine/platform/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/engine/platform/test_env.h"

namespace {

namespace fs = std::filesystem;
using platform_test::read_file;
using platform_test::TempDir;
using platform_test::write_file;

mode_t mode_of(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(WritePrivate, NewFileIsOwnerOnlyAndHoldsExactlyTheBytes) {
  TempDir tmp;
  fs::path token = tmp.path() / "control-token";
  // The explicit length of 6 keeps the zero byte and what follows; built from the literal alone,
  // the string would end after "ab".
  const std::string bytes("ab\0cd\n", 6);
  ASSERT_TRUE(platform::write_private(token, bytes).ok());
  EXPECT_EQ(read_file(token), bytes);
  EXPECT_EQ(mode_of(token), 0600u);
  // Nothing left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

// The old file has mode 0777, so its permissions must not carry over to the new content.
TEST(WritePrivate, ReplacesExistingFileEvenWithLooserModeOrLongerContent) {
  TempDir tmp;
  fs::path token = tmp.path() / "control-token";
  write_file(token, "a much longer old token that must not survive");
  fs::permissions(token, fs::perms::all);
  ASSERT_TRUE(platform::write_private(token, "new").ok());
  EXPECT_EQ(read_file(token), "new");
  EXPECT_EQ(mode_of(token), 0600u);

  // Under a umask that would also take the owner's write bit.
  mode_t old_mask = umask(0277);
  // This umask turns a requested 0600 into 0400, so the mode has to be set apart from creation to
  // come out as 0600.
  auto status = platform::write_private(token, "again");
  // The umask belongs to the whole process and is put back before the assertion, which could leave
  // the test early.
  umask(old_mask);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(mode_of(token), 0600u);
}

// Writing through the link would change "victim" and leave the secret there under that file's own
// mode.
TEST(WritePrivate, ReplacesLinkInsteadOfWritingThroughIt) {
  TempDir tmp;
  fs::path victim = tmp.path() / "victim";
  write_file(victim, "keep");
  fs::create_symlink(victim, tmp.path() / "control-token");
  ASSERT_TRUE(platform::write_private(tmp.path() / "control-token", "secret").ok());
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(tmp.path() / "control-token"));
  EXPECT_EQ(read_file(tmp.path() / "control-token"), "secret");
}

TEST(WritePrivate, ErrorsAreTheSystemsDescription) {
  TempDir tmp;
  auto status = platform::write_private(tmp.path() / "no-such-folder" / "token", "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "No such file or directory");

  fs::create_directories(tmp.path() / "taken" / "inner");
  status = platform::write_private(tmp.path() / "taken", "x");  // a folder in the way
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Is a directory");
  EXPECT_TRUE(fs::exists(tmp.path() / "taken" / "inner"));
  // "taken" is the one entry left, so the failed write also cleaned up its own working file.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

}  // namespace

// The user's own work folder in the temporary folder: made private, kept between calls, and
// never one that another user holds or that is open to others.
TEST(PrivateTempDir, TheUsersOwnFolderOrAFreshPrivateOne) {
  TempDir tmp;
  platform_test::EnvGuard env;
  env.set("TMPDIR", tmp.path().c_str());
  const fs::path own = tmp.path() / ("tembrix-" + std::to_string(getuid()));
  auto made = platform::private_temp_dir();
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, own);
  EXPECT_EQ(mode_of(own), 0700u);
  EXPECT_EQ(platform::private_temp_dir().value(), own);

  // Taken in ways that must not be used: open to others, a link to a folder, another user's.
  struct Row {
    const char* what;
    // Turns the prepared folder into one that must be refused. The lambdas capture nothing, which
    // is what lets them convert to this plain function pointer.
    void (*take)(const fs::path& own, const fs::path& elsewhere);
  };
  const Row rows[] = {
      {"open to others", [](const fs::path& own, const fs::path&) { fs::permissions(own, fs::perms::all); }},
      {"a link",
       [](const fs::path& own, const fs::path& elsewhere) {
         fs::remove_all(own);
         fs::create_directories(elsewhere);
         // The target is private in itself, so being a link is the one reason left to refuse it.
         fs::permissions(elsewhere, fs::perms::owner_all);
         fs::create_directory_symlink(elsewhere, own);
       }},
      {"another user's",
       [](const fs::path& own, const fs::path&) {
         fs::remove_all(own);
         fs::create_directories(own);
         // Sets 0700 first so that, when chown succeeds, the owner is all that is wrong. Without
         // the right to change owners, the row falls back to a folder open to others.
         fs::permissions(own, fs::perms::owner_all);
         if (chown(own.c_str(), 65534, 65534) != 0) fs::permissions(own, fs::perms::all);  // not root
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row has its own temporary folder, so neither a refused folder nor a fresh one from an
    // earlier row can affect the result.
    const fs::path other = tmp.path() / row.what;
    fs::create_directories(other);
    env.set("TMPDIR", other.c_str());
    const fs::path taken = other / ("tembrix-" + std::to_string(getuid()));
    fs::create_directories(taken);
    row.take(taken, other / "elsewhere");
    auto fresh = platform::private_temp_dir();
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_NE(*fresh, taken);
    EXPECT_EQ(fresh->parent_path(), other);
    // The replacement extends the refused name: for user 1000 it starts with "tembrix-1000-".
    EXPECT_TRUE(fresh->filename().string().starts_with(taken.filename().string() + "-"));
    EXPECT_EQ(mode_of(*fresh), 0700u);
    EXPECT_EQ(platform::private_temp_dir().value(), *fresh);  // the same one on the next call
  }
}
