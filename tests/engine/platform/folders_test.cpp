/*
 * Checks which folder paths come out of the environment and the home folder. A TEMBRIX variable
 * wins over an XDG one, which wins over a default under home; home itself is HOME, then the
 * password database, then a private temporary folder. The environment belongs to the whole
 * process, so the tests change it through an EnvGuard and clear what the machine may have set
 * before they expect defaults. A FolderSource pairs the variable lookup with a database lookup,
 * which lets a test replace the second and keep the first.
 */
#include "engine/platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/engine/platform/test_env.h"

namespace {

namespace fs = std::filesystem;
using platform_test::EnvGuard;
using platform_test::TempDir;

// HOME is left out of the list, so a test that depends on it has to set or unset it itself.
void clear_folder_variables(EnvGuard& env) {
  for (const char* name : {"TEMBRIX_SETTINGS_DIR", "TEMBRIX_LIBRARY_DIR", "TEMBRIX_TRASH_DIR",
                           "XDG_CONFIG_HOME", "XDG_MUSIC_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
    // Null stands for a variable that is not there; the tests pass "" for one that is set but
    // empty.
    env.set(name, nullptr);
  }
}

TEST(Folders, DesktopDefaultsUnderHome) {
  EnvGuard env;
  clear_folder_variables(env);
  env.set("HOME", "/home/ann");
  EXPECT_EQ(platform::home_dir(), "/home/ann");
  EXPECT_EQ(platform::settings_dir(), "/home/ann/.config/tembrix");
  EXPECT_EQ(platform::settings_file(), "/home/ann/.config/tembrix/settings.json");
  EXPECT_EQ(platform::session_file(), "/home/ann/.config/tembrix/session.json");
  EXPECT_EQ(platform::library_dir(), "/home/ann/Music/Tembrix");
  EXPECT_EQ(platform::cache_dir(), "/home/ann/.cache/tembrix");
  EXPECT_EQ(platform::system_trash_dir(), "/home/ann/.local/share/Trash");
  EXPECT_EQ(platform::trash_override_dir(), std::nullopt);
  EXPECT_EQ(platform::temp_dir(), "/tmp");
  env.set("TEMBRIX_SETTINGS_DIR", "/t/settings");
  EXPECT_EQ(platform::user_settings_dir(), "/home/ann/.config/tembrix");
}

// Runs in two stages. The XDG variables stay set while the TEMBRIX ones are added, so the second
// half shows which of the two wins.
TEST(Folders, XdgFoldersThenTembrixVariablesWin) {
  EnvGuard env;
  clear_folder_variables(env);
  env.set("XDG_CONFIG_HOME", "/x/config");
  env.set("XDG_MUSIC_DIR", "/x/music");
  env.set("XDG_CACHE_HOME", "/x/cache");
  env.set("XDG_DATA_HOME", "/x/data");
  env.set("TMPDIR", "/x/tmp");
  env.set("TEMBRIX_LIBRARY_DIR", "");  // empty counts as unset
  env.set("TEMBRIX_TRASH_DIR", "");
  EXPECT_EQ(platform::settings_dir(), "/x/config/tembrix");
  EXPECT_EQ(platform::session_file(), "/x/config/tembrix/session.json");
  EXPECT_EQ(platform::library_dir(), "/x/music/Tembrix");
  EXPECT_EQ(platform::cache_dir(), "/x/cache/tembrix");
  EXPECT_EQ(platform::system_trash_dir(), "/x/data/Trash");
  EXPECT_EQ(platform::trash_override_dir(), std::nullopt);
  EXPECT_EQ(platform::temp_dir(), "/x/tmp");

  // These paths are taken as they stand: "/t/settings" gets no "tembrix" below it, unlike
  // "/x/config".
  env.set("TEMBRIX_SETTINGS_DIR", "/t/settings");
  env.set("TEMBRIX_LIBRARY_DIR", "/t/library");
  env.set("TEMBRIX_TRASH_DIR", "/t/trash");
  EXPECT_EQ(platform::settings_dir(), "/t/settings");
  EXPECT_EQ(platform::settings_file(), "/t/settings/settings.json");
  // The user's own folder stays put: the plugin cache and crash log do not move.
  EXPECT_EQ(platform::user_settings_dir(), "/x/config/tembrix");
  EXPECT_EQ(platform::library_dir(), "/t/library");
  EXPECT_EQ(platform::trash_override_dir(), "/t/trash");
}

// A user the password database knows, and one it names no home folder for.
std::optional<fs::path> database_home() { return fs::path("/home/bo"); }
std::optional<fs::path> no_database_home() { return std::nullopt; }

TEST(Folders, TheHomeFolderIsTheVariableThenThePasswordDatabase) {
  EnvGuard env;
  // The variable lookup stays the process's own, so env.set still reaches home_dir through this
  // source.
  const platform::FolderSource known{platform::this_process().variable, &database_home};
  const platform::FolderSource unknown{platform::this_process().variable, &no_database_home};
  env.set("HOME", "/home/ann");
  EXPECT_EQ(platform::home_dir(known), "/home/ann");
  env.set("HOME", "");  // empty counts as unset
  EXPECT_EQ(platform::home_dir(known), "/home/bo");
  env.set("HOME", nullptr);
  EXPECT_EQ(platform::home_dir(known), "/home/bo");
  // home_dir admits that there is no home; home_or_stand_in is the call that supplies a
  // replacement.
  EXPECT_EQ(platform::home_dir(unknown), std::nullopt);
}

// Uses lstat so that a link is judged itself and not its target. The mask keeps the set-id and
// sticky bits too, so a comparison with 0700 also rules those out.
mode_t folder_mode(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// With no home folder known every folder lies in this user's private temporary folder, never
// under a name in the shared temporary folder that anyone could have made first.
TEST(Folders, WithoutAHomeFolderTheUsersPrivateTemporaryFolderStandsIn) {
  EnvGuard env;
  clear_folder_variables(env);
  env.set("HOME", nullptr);
  const platform::FolderSource homeless{platform::this_process().variable, &no_database_home};
  TempDir tmp("tembrix-folders");
  env.set("TMPDIR", tmp.path().c_str());
  // The name carries the user id: user 1000 gets "tembrix-1000".
  const fs::path own = tmp.path() / ("tembrix-" + std::to_string(getuid()));
  EXPECT_EQ(platform::home_or_stand_in(homeless), own);
  EXPECT_EQ(platform::settings_dir(homeless), own / ".config" / "tembrix");
  EXPECT_EQ(platform::session_file(homeless), own / ".config" / "tembrix" / "session.json");
  EXPECT_EQ(platform::library_dir(homeless), own / "Music" / "Tembrix");
  EXPECT_EQ(platform::cache_dir(homeless), own / ".cache" / "tembrix");
  EXPECT_EQ(platform::system_trash_dir(homeless), own / ".local" / "share" / "Trash");
  EXPECT_EQ(folder_mode(own), 0700u);
  std::vector<fs::path> made;
  for (const auto& entry : fs::directory_iterator(tmp.path())) made.push_back(entry.path());
  EXPECT_EQ(made, std::vector<fs::path>{own});
  // The variables still win over the stand-in.
  env.set("XDG_MUSIC_DIR", "/x/music");
  EXPECT_EQ(platform::library_dir(homeless), "/x/music/Tembrix");

  // The per-user name open to others (as anyone could have made it) is not used.
  TempDir shared("tembrix-folders-shared");
  env.set("TMPDIR", shared.path().c_str());
  const fs::path taken = shared.path() / own.filename();
  fs::create_directory(taken);
  fs::permissions(taken, fs::perms::all);
  const fs::path stand_in = platform::home_or_stand_in(homeless);
  EXPECT_EQ(stand_in.parent_path(), shared.path());
  EXPECT_NE(stand_in, taken);
  EXPECT_EQ(folder_mode(stand_in), 0700u);
  EXPECT_EQ(platform::settings_dir(homeless), stand_in / ".config" / "tembrix");
}

}  // namespace
