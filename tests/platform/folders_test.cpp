#include "engine/platform/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
 public:
  void set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1); else unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Folders, DesktopDefaultsUnderHome) {
  EnvGuard env;
  env.set("HOME", "/home/ann");
  for (const char* name : {"TEMBRIX_SETTINGS_DIR", "TEMBRIX_LIBRARY_DIR", "XDG_CONFIG_HOME", "XDG_MUSIC_DIR",
                           "XDG_CACHE_HOME"}) {
    env.set(name, nullptr);
  }
  EXPECT_EQ(platform::settings_dir(), "/home/ann/.config/tembrix");
  EXPECT_EQ(platform::library_dir(), "/home/ann/Music/Tembrix");
  EXPECT_EQ(platform::cache_dir(), "/home/ann/.cache/tembrix");
}

TEST(Folders, XdgFoldersThenTembrixVariablesWin) {
  EnvGuard env;
  env.set("XDG_CONFIG_HOME", "/x/config");
  env.set("XDG_MUSIC_DIR", "/x/music");
  env.set("XDG_CACHE_HOME", "/x/cache");
  env.set("TEMBRIX_SETTINGS_DIR", nullptr);
  env.set("TEMBRIX_LIBRARY_DIR", "");  // empty counts as unset
  EXPECT_EQ(platform::settings_dir(), "/x/config/tembrix");
  EXPECT_EQ(platform::library_dir(), "/x/music/Tembrix");
  EXPECT_EQ(platform::cache_dir(), "/x/cache/tembrix");

  env.set("TEMBRIX_SETTINGS_DIR", "/t/settings");
  env.set("TEMBRIX_LIBRARY_DIR", "/t/library");
  EXPECT_EQ(platform::settings_dir(), "/t/settings");
  EXPECT_EQ(platform::library_dir(), "/t/library");
}

}  // namespace
