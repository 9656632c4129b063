#pragma once
// Where the program keeps its files on this desktop. The one place that maps the
// program's folders onto the freedesktop conventions; everything else asks here.
//
//   settings  $TEMBRIX_SETTINGS_DIR, else $XDG_CONFIG_HOME/tembrix, else ~/.config/tembrix
//   library   $TEMBRIX_LIBRARY_DIR, else $XDG_MUSIC_DIR/Tembrix, else ~/Music/Tembrix
//   caches    $XDG_CACHE_HOME/tembrix, else ~/.cache/tembrix
//   Trash     $XDG_DATA_HOME/Trash, else ~/.local/share/Trash (the desktop's own Trash)
//   temporary $TMPDIR, else /tmp
//
// Without a known home folder, this user's private temporary folder (private_temp_dir) stands
// in for it, never a fixed name in the shared temporary folder, which another user could hold.
// Folders are computed on each call (tests change the environment) and not created, but for
// that stand-in, which is made when missing.

#include <filesystem>
#include <optional>

namespace platform {

// What the lookups read: environment variables and the password database. Every lookup reads
// this process's own unless given another (a test stands in for a user without a home folder).
struct FolderSource {
  // The variable's value when it is set and not empty, else nullptr.
  const char* (*variable)(const char* name);
  // The home folder the password database gives this user, if it names one.
  std::optional<std::filesystem::path> (*account_home)();
};
const FolderSource& this_process();

// The user's home folder: $HOME, else the password database's entry; none when neither knows.
std::optional<std::filesystem::path> home_dir(const FolderSource& from = this_process());
std::filesystem::path temp_dir(const FolderSource& from = this_process());
// The home folder, else this user's private temporary folder standing in for it (made when
// missing; when even that cannot be made, the name it would have had).
std::filesystem::path home_or_stand_in(const FolderSource& from = this_process());

std::filesystem::path settings_dir(const FolderSource& from = this_process());
// The user's own settings folder, whatever TEMBRIX_SETTINGS_DIR says: where the files that
// belong to the machine's plugins rather than to one set of settings lie.
std::filesystem::path user_settings_dir(const FolderSource& from = this_process());
// settings.json in the settings folder
std::filesystem::path settings_file(const FolderSource& from = this_process());
// session.json: this run's session, for crash recovery
std::filesystem::path session_file(const FolderSource& from = this_process());
std::filesystem::path library_dir(const FolderSource& from = this_process());
std::filesystem::path cache_dir(const FolderSource& from = this_process());

// The desktop Trash in the home folder (with its "files" and "info" subfolders).
std::filesystem::path system_trash_dir(const FolderSource& from = this_process());
// $TEMBRIX_TRASH_DIR: a folder that takes trashed items in place of the system Trash.
std::optional<std::filesystem::path> trash_override_dir(const FolderSource& from = this_process());

}  // namespace platform
