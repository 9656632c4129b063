#include "engine/platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {
namespace {

// An environment variable that is set and not empty, or nullptr.
const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path home_dir() {
  if (const char* home = env("HOME")) return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/tmp";
}

std::filesystem::path settings_dir() {
  if (const char* dir = env("TEMBRIX_SETTINGS_DIR")) return dir;
  if (const char* config = env("XDG_CONFIG_HOME")) return std::filesystem::path(config) / "tembrix";
  return home_dir() / ".config" / "tembrix";
}

std::filesystem::path library_dir() {
  if (const char* dir = env("TEMBRIX_LIBRARY_DIR")) return dir;
  if (const char* music = env("XDG_MUSIC_DIR")) return std::filesystem::path(music) / "Tembrix";
  return home_dir() / "Music" / "Tembrix";
}

std::filesystem::path cache_dir() {
  if (const char* cache = env("XDG_CACHE_HOME")) return std::filesystem::path(cache) / "tembrix";
  return home_dir() / ".cache" / "tembrix";
}

}  // namespace platform
