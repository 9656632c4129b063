/*
 * Works out the program's folders, mostly by trying environment variables first and falling back
 * to a path under the home folder. Variables and the account's home are read through the
 * FolderSource, which is handed down the whole chain of calls, so a caller's own source governs
 * every step. With no home known, a private temporary folder takes its place.
 */
#include "engine/platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/platform/private_file.h"

namespace platform {
namespace {

const char* process_variable(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset; otherwise an empty XDG_CONFIG_HOME would give the relative
  // path "tembrix".
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::optional<std::filesystem::path> process_account_home() {
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir != '\0') {
    // The path copies the text, since the entry lies in static storage that a later getpwuid may
    // overwrite.
    return std::filesystem::path(pw->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

const FolderSource& this_process() {
  // Static, so the returned reference stays valid after the call.
  static constexpr FolderSource process{&process_variable, &process_account_home};
  return process;
}

std::optional<std::filesystem::path> home_dir(const FolderSource& from) {
  if (const char* home = from.variable("HOME")) return std::filesystem::path(home);
  return from.account_home();
}

std::filesystem::path temp_dir(const FolderSource& from) {
  if (const char* tmp = from.variable("TMPDIR")) return tmp;
  return "/tmp";
}

std::filesystem::path home_or_stand_in(const FolderSource& from) {
  if (auto home = home_dir(from)) return *home;
  const std::filesystem::path temp = temp_dir(from);
  if (auto own = private_temp_dir(temp)) return *own;
  // Only a name, nothing is created: user id 1000 with "/tmp" gives "/tmp/tembrix-1000".
  return temp / ("tembrix-" + std::to_string(getuid()));
}

std::filesystem::path settings_dir(const FolderSource& from) {
  if (const char* dir = from.variable("TEMBRIX_SETTINGS_DIR")) return dir;
  return user_settings_dir(from);
}

std::filesystem::path user_settings_dir(const FolderSource& from) {
  if (const char* config = from.variable("XDG_CONFIG_HOME")) return std::filesystem::path(config) / "tembrix";
  return home_or_stand_in(from) / ".config" / "tembrix";
}

std::filesystem::path settings_file(const FolderSource& from) { return settings_dir(from) / "settings.json"; }

std::filesystem::path session_file(const FolderSource& from) { return settings_dir(from) / "session.json"; }

std::filesystem::path library_dir(const FolderSource& from) {
  // This folder is used as it stands, while XDG_MUSIC_DIR gets a subfolder: "/data/music" gives
  // "/data/music/Tembrix".
  if (const char* dir = from.variable("TEMBRIX_LIBRARY_DIR")) return dir;
  if (const char* music = from.variable("XDG_MUSIC_DIR")) return std::filesystem::path(music) / "Tembrix";
  return home_or_stand_in(from) / "Music" / "Tembrix";
}

std::filesystem::path cache_dir(const FolderSource& from) {
  if (const char* cache = from.variable("XDG_CACHE_HOME")) return std::filesystem::path(cache) / "tembrix";
  return home_or_stand_in(from) / ".cache" / "tembrix";
}

std::filesystem::path system_trash_dir(const FolderSource& from) {
  if (const char* data = from.variable("XDG_DATA_HOME")) return std::filesystem::path(data) / "Trash";
  return home_or_stand_in(from) / ".local" / "share" / "Trash";
}

std::optional<std::filesystem::path> trash_override_dir(const FolderSource& from) {
  if (const char* dir = from.variable("TEMBRIX_TRASH_DIR")) return std::filesystem::path(dir);
  return std::nullopt;
}

}  // namespace platform
