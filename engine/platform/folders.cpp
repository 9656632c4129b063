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

// The home folder, or the temporary folder standing in for it.
std::filesystem::path home_or_temp() { return home_dir().value_or(temp_dir()); }

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = env("HOME")) return std::filesystem::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir != '\0') {
    return std::filesystem::path(pw->pw_dir);
  }
  return std::nullopt;
}

std::filesystem::path temp_dir() {
  if (const char* tmp = env("TMPDIR")) return tmp;
  return "/tmp";
}

std::filesystem::path settings_dir() {
  if (const char* dir = env("TEMBRIX_SETTINGS_DIR")) return dir;
  if (const char* config = env("XDG_CONFIG_HOME")) return std::filesystem::path(config) / "tembrix";
  if (auto home = home_dir()) return *home / ".config" / "tembrix";
  return temp_dir() / "Tembrix";
}

std::filesystem::path settings_file() { return settings_dir() / "settings.json"; }

std::filesystem::path session_file() { return settings_dir() / "session.json"; }

std::filesystem::path library_dir() {
  if (const char* dir = env("TEMBRIX_LIBRARY_DIR")) return dir;
  if (const char* music = env("XDG_MUSIC_DIR")) return std::filesystem::path(music) / "Tembrix";
  return home_or_temp() / "Music" / "Tembrix";
}

std::filesystem::path cache_dir() {
  if (const char* cache = env("XDG_CACHE_HOME")) return std::filesystem::path(cache) / "tembrix";
  return home_or_temp() / ".cache" / "tembrix";
}

std::filesystem::path system_trash_dir() {
  if (const char* data = env("XDG_DATA_HOME")) return std::filesystem::path(data) / "Trash";
  return home_or_temp() / ".local" / "share" / "Trash";
}

std::optional<std::filesystem::path> trash_override_dir() {
  if (const char* dir = env("TEMBRIX_TRASH_DIR")) return std::filesystem::path(dir);
  return std::nullopt;
}

}  // namespace platform
