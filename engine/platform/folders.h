#pragma once
// Where the program keeps its files on this desktop. The one place that maps the
// program's folders onto the freedesktop conventions; everything else asks here.
//
//   settings  $TEMBRIX_SETTINGS_DIR, else $XDG_CONFIG_HOME/tembrix, else ~/.config/tembrix
//   library   $TEMBRIX_LIBRARY_DIR, else $XDG_MUSIC_DIR/Tembrix, else ~/Music/Tembrix
//   caches    $XDG_CACHE_HOME/tembrix, else ~/.cache/tembrix
//
// Folders are computed on each call (tests change the environment) and not created.

#include <filesystem>

namespace platform {

std::filesystem::path home_dir();
std::filesystem::path settings_dir();
std::filesystem::path library_dir();
std::filesystem::path cache_dir();

}  // namespace platform
