#pragma once
// Where the program keeps its files on this desktop. The one place that maps the
// program's folders onto the freedesktop conventions; everything else asks here.
//
//   settings  $TEMBRIX_SETTINGS_DIR, else $XDG_CONFIG_HOME/tembrix, else ~/.config/tembrix,
//             else (no home folder known) <temporary folder>/Tembrix
//   library   $TEMBRIX_LIBRARY_DIR, else $XDG_MUSIC_DIR/Tembrix, else ~/Music/Tembrix
//   caches    $XDG_CACHE_HOME/tembrix, else ~/.cache/tembrix
//   Trash     $XDG_DATA_HOME/Trash, else ~/.local/share/Trash (the desktop's own Trash)
//   temporary $TMPDIR, else /tmp
//
// Without a known home folder, the library, caches and Trash lie under the temporary folder
// as if it were the home folder. Folders are computed on each call (tests change the
// environment) and not created.

#include <filesystem>
#include <optional>

namespace platform {

// The user's home folder: $HOME, else the password database's entry; none when neither knows.
std::optional<std::filesystem::path> home_dir();
std::filesystem::path temp_dir();

std::filesystem::path settings_dir();
std::filesystem::path settings_file();  // settings.json in the settings folder
std::filesystem::path session_file();   // session.json: this run's session, for crash recovery
std::filesystem::path library_dir();
std::filesystem::path cache_dir();

// The desktop Trash in the home folder (with its "files" and "info" subfolders).
std::filesystem::path system_trash_dir();
// $TEMBRIX_TRASH_DIR: a folder that takes trashed items in place of the system Trash.
std::optional<std::filesystem::path> trash_override_dir();

}  // namespace platform
