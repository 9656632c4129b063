#pragma once
// Folders and paths of the project library: where projects and backups live, how paths are
// compared, how free names are chosen and how folders are listed. Plain functions over the
// file system; none keeps state and none fails (unreadable entries are left out).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/util/result.h"

namespace library {

struct Settings;

// The program's own folder for settings and session files.
std::optional<std::filesystem::path> support_dir();
// Where new projects go when the settings name no library folder.
std::filesystem::path default_library();
// The audio of projects never saved: <default library>/_unsaved/audio.
std::filesystem::path unsaved_audio_dir();

// A folder text from an argument, as a command's path (engine::command_path) without trailing
// "/"; its errors are command_path's.
util::Result<std::string> expand_folder(std::string_view text);

// The text by which paths are compared: links and relative parts resolved; for a path that
// does not exist its resolved parent and its own name; else the path without trailing "/".
std::string path_key(const std::filesystem::path& path);

// Whether anything (a symbolic link included, not followed) is at `path`; a status that
// cannot be read counts as nothing there.
bool exists_no_follow(const std::filesystem::path& path);
// Canonical text of a path, or the path's own text when it cannot be resolved.
std::string canonical_text(const std::filesystem::path& path);
// True when the path is the folder or lies under it (compared by path keys, byte for byte).
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// A folder holding a regular file project.json (links followed).
bool is_project_folder(const std::filesystem::path& folder);
// The folder of a project path: the parent of a path naming a ".json" file (lower case, after a
// non-empty name) inside a folder; every other path, a file directly under the root and a bare
// file name among them, as given.
std::filesystem::path project_dir_of(std::filesystem::path path);

// The text with "/", ":", "\" and every control character (U+0000..U+001F, U+007F..U+009F)
// made "-"; everything else kept.
std::string safe_name_chars(std::string_view name);
// A project name made safe as a folder name: safe_name_chars, then white space, dots and white
// space trimmed from both ends; never empty ("Untitled").
std::string safe_name(std::string_view name);
// The first of <folder>/<safe name>, "<name> 2", "<name> 3", ... where nothing exists.
std::filesystem::path free_folder_name(const std::filesystem::path& folder, std::string_view name);
// The first of <folder>/<file name>, "<stem> 2.<ext>", "<stem> 3.<ext>", ... where nothing exists.
std::filesystem::path free_file_name(const std::filesystem::path& folder, std::string_view file_name);

// Every entry of the folder in the system's order; an unreadable folder gives nothing.
std::vector<std::filesystem::path> scan_names(const std::filesystem::path& folder);
// Appends (full path, relative path) of the regular files under the folder, depth first in
// sorted order; hidden entries and symbolic links are skipped.
void walk_files(const std::filesystem::path& folder, const std::filesystem::path& relative,
                std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& out);
// The path moved from one folder to another, or none when it does not lie in the old folder.
std::optional<std::string> rebase_path(std::string_view path, std::string_view old_folder,
                                       std::string_view new_folder);

// Whole seconds since 1970 of the last change (links followed); 0 when unknown.
std::uint64_t modified_time(const std::filesystem::path& path);
// Creation time in seconds since 1970 (the modification time where the system keeps none).
std::optional<std::uint64_t> created_time(const std::filesystem::path& path);
// Bytes of a file or a folder tree; links and anything unreadable count 0.
std::uint64_t dir_size(const std::filesystem::path& path);
// "999 bytes", "12 KB", "1.5 MB", "2.50 GB" (decimal units).
std::string human_size(std::uint64_t bytes);

// The projects of the library: (folder, in library) for each library folder and its direct
// subfolders holding a project, then the recent projects not listed yet (in library false).
std::vector<std::pair<std::filesystem::path, bool>> project_folders(const Settings& settings);

}  // namespace library
