/*
 * Checks how the platform folders follow from environment variables: a TEMBRIX variable comes
 * first, then the XDG or TMPDIR one, then a default, mostly under HOME. Each test clears the
 * variables through an EnvGuard before setting its own, and the guard restores the old values when
 * the test ends.
 */
#include "engine/platform/folders.h"

#include <gtest/gtest.h>

#include "tests/platform/test_env.h"

namespace {

using platform_test::EnvGuard;

// Must run before a test sets its own values, or settings of the machine running the tests would
// leak into the results. HOME is left alone; the test that depends on it sets it.
void clear_folder_variables(EnvGuard& env) {
  for (const char* name : {"TEMBRIX_SETTINGS_DIR", "TEMBRIX_LIBRARY_DIR", "TEMBRIX_TRASH_DIR",
                           "XDG_CONFIG_HOME", "XDG_MUSIC_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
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
}

TEST(Folders, XdgFoldersThenTembrixVariablesWin) {
  EnvGuard env;
  clear_folder_variables(env);
  env.set("XDG_CONFIG_HOME", "/x/config");
  env.set("XDG_MUSIC_DIR", "/x/music");
  env.set("XDG_CACHE_HOME", "/x/cache");
  env.set("XDG_DATA_HOME", "/x/data");
  env.set("TMPDIR", "/x/tmp");
  // With this empty, library_dir must fall through to XDG_MUSIC_DIR and give /x/music/Tembrix.
  env.set("TEMBRIX_LIBRARY_DIR", "");  // empty counts as unset
  env.set("TEMBRIX_TRASH_DIR", "");
  EXPECT_EQ(platform::settings_dir(), "/x/config/tembrix");
  EXPECT_EQ(platform::session_file(), "/x/config/tembrix/session.json");
  EXPECT_EQ(platform::library_dir(), "/x/music/Tembrix");
  EXPECT_EQ(platform::cache_dir(), "/x/cache/tembrix");
  EXPECT_EQ(platform::system_trash_dir(), "/x/data/Trash");
  EXPECT_EQ(platform::trash_override_dir(), std::nullopt);
  EXPECT_EQ(platform::temp_dir(), "/x/tmp");

  // The XDG values stay set, so these results show precedence. The folder is taken as given, with
  // no "tembrix" added. The guard undoes its changes in reverse, so setting a name twice still
  // ends at its first value.
  env.set("TEMBRIX_SETTINGS_DIR", "/t/settings");
  env.set("TEMBRIX_LIBRARY_DIR", "/t/library");
  env.set("TEMBRIX_TRASH_DIR", "/t/trash");
  EXPECT_EQ(platform::settings_dir(), "/t/settings");
  EXPECT_EQ(platform::settings_file(), "/t/settings/settings.json");
  EXPECT_EQ(platform::library_dir(), "/t/library");
  EXPECT_EQ(platform::trash_override_dir(), "/t/trash");
}

}  // namespace
