/*
 * Answers questions about paths and names on disk: where a place really is, whether it lies in
 * another, which name is free, what a folder holds and how big it is. is_inside and
 * project_folders compare the results of path_key, so links and trailing slashes do not make one
 * existing place look like two. free_folder_name cleans a name with safe_name before trying it.
 * The listings and sizes build on scan_names. The code reads the disk but creates and changes
 * nothing there.
 */
#include "engine/library/paths.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "engine/library/settings.h"
#include "engine/platform/folders.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/unicode.h"

namespace fs = std::filesystem;

namespace library {

namespace {

std::string strip_trailing_slashes(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::optional<std::string> real(const fs::path& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

// Sorts paths component by component, as the listings promise.
void sort_paths(std::vector<fs::path>& paths) {
  std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) { return a < b; });
}

}  // namespace

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  // A status that cannot be read counts as free.
  return !ec && status.type() != fs::file_type::not_found;
}

std::optional<fs::path> support_dir() { return platform::settings_dir(); }

fs::path default_library() { return platform::library_dir(); }

fs::path unsaved_audio_dir() { return default_library() / "_unsaved" / "audio"; }

util::Result<std::string> expand_folder(std::string_view text) {
  util::Result<std::string> expanded = engine::command_path(text);
  if (!expanded) return expanded;
  while (!expanded->empty() && expanded->back() == '/') expanded->pop_back();
  return expanded;
}

// A text for telling whether two paths are the same place. An existing path is fully resolved. For
// a missing one just the parent is: with /l linking to /data, a missing /l/New gives "/data/New".
// If the parent is missing too, the text is kept, less its trailing slashes.
std::string path_key(const fs::path& path) {
  if (auto resolved = real(path)) return *resolved;
  // "Song/" names the same place as "Song": its parent is resolved all the same.
  const fs::path named = strip_trailing_slashes(path.string());
  fs::path parent = named.parent_path();
  if (!named.filename().empty()) {
    if (auto resolved_parent = real(parent.empty() ? fs::path(".") : parent)) {
      return (fs::path(*resolved_parent) / named.filename()).string();
    }
  }
  return named.string();
}

std::string canonical_text(const fs::path& path) {
  if (auto resolved = real(path)) return *resolved;
  return path.string();
}

bool is_inside(const fs::path& path, const fs::path& folder) {
  std::string key = path_key(path);
  std::string folder_key = path_key(folder);
  if (key == folder_key) return true;
  while (!folder_key.empty() && folder_key.back() == '/') folder_key.pop_back();
  // The slash test keeps "/m/Song 2" out of "/m/Song". For the root, the folder key has been cut
  // to "", so "/m" still matches on its first slash.
  return key.size() > folder_key.size() && key.compare(0, folder_key.size(), folder_key) == 0 &&
         key[folder_key.size()] == '/';
}

bool is_project_folder(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "project.json", ec);
}

// Goes by the text alone: a name ending in .json stands for its folder, so "/m/Song/project.json"
// gives "/m/Song". A name that is just ".json" has its dot at 0 and is kept.
fs::path project_dir_of(fs::path path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.compare(dot, std::string::npos, ".json") != 0) return path;
  // A file directly under the root, or a bare file name, has no folder to give: kept as given.
  fs::path parent = path.parent_path();
  if (!parent.has_relative_path()) return path;
  return parent;
}

std::string safe_name_chars(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // U+0080..U+009F are the two-byte sequences C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < name.size()) {
      unsigned char next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out += '-';
        // Skips the second byte as well; left in place it would be copied alone and break the
        // UTF-8.
        ++i;
        continue;
      }
    }
    if (c == '/' || c == ':' || c == '\\' || c < 0x20 || c == 0x7F) {
      out += '-';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// "..Mix v1.." gives "Mix v1", and a name with nothing left, such as "...", gives "Untitled", so
// the result is not empty.
std::string safe_name(std::string_view name) {
  const std::string safe = safe_name_chars(name);
  // Unicode white space (a no-break or ideographic space too), then dots, then white space.
  std::string_view out = util::unicode_trim(safe);
  while (!out.empty() && out.front() == '.') out.remove_prefix(1);
  while (!out.empty() && out.back() == '.') out.remove_suffix(1);
  out = util::unicode_trim(out);
  if (out.empty()) return "Untitled";
  return std::string(out);
}

// Tries "Song", "Song 2", "Song 3" and so on. The name is found but not reserved, so the caller
// has to create the folder.
fs::path free_folder_name(const fs::path& folder, std::string_view name) {
  std::string safe = safe_name(name);
  fs::path candidate = folder / safe;
  for (std::uint64_t n = 2; exists_no_follow(candidate); ++n) {
    candidate = folder / (safe + " " + std::to_string(n));
  }
  return candidate;
}

fs::path free_file_name(const fs::path& folder, std::string_view file_name) {
  fs::path candidate = folder / std::string(file_name);
  if (!exists_no_follow(candidate)) return candidate;
  std::string name(file_name);
  std::size_t dot = name.rfind('.');
  // The optional tells "take." from "take": the first has an empty extension and becomes "take
  // 2.", the second "take 2". The last dot splits, unless it leads: "a.tar.gz" becomes "a.tar
  // 2.gz" and ".env" becomes ".env 2".
  std::optional<std::string> extension;
  std::string stem = name;
  if (dot != std::string::npos && dot != 0) {
    extension = name.substr(dot + 1);
    stem = name.substr(0, dot);
  }
  if (stem.empty()) stem = "audio";
  for (std::uint64_t n = 2;; ++n) {
    std::string next = stem + " " + std::to_string(n);
    if (extension) next += "." + *extension;
    candidate = folder / next;
    if (!exists_no_follow(candidate)) return candidate;
  }
}

// Names come unsorted, hidden ones included. A folder that cannot be opened gives an empty list;
// an error midway keeps what was read.
std::vector<fs::path> scan_names(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(folder / it->path().filename());
  }
  return out;
}

void walk_files(const fs::path& folder, const fs::path& relative,
                std::vector<std::pair<fs::path, fs::path>>& out) {
  std::vector<fs::path> entries = scan_names(folder);
  sort_paths(entries);
  for (const fs::path& entry : entries) {
    std::string name = entry.filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code ec;
    // Links are neither followed nor listed, so a link back to a parent cannot make the walk loop.
    fs::file_status status = fs::symlink_status(entry, ec);
    if (ec) continue;
    if (status.type() == fs::file_type::directory) {
      walk_files(entry, relative / name, out);
    } else if (status.type() == fs::file_type::regular) {
      out.emplace_back(entry, relative / name);
    }
  }
}

// Compares text alone, so both paths must be spelled alike. Moving /a/Song to /b/New turns
// "/a/Song/x.wav" into "/b/New/x.wav", while "/a/Song 2/x.wav" gives nullopt, as a slash has to
// follow the old folder.
std::optional<std::string> rebase_path(std::string_view path, std::string_view old_folder,
                                       std::string_view new_folder) {
  auto trim = [](std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
  };
  old_folder = trim(old_folder);
  new_folder = trim(new_folder);
  if (path == old_folder) return std::string(new_folder);
  if (path.size() > old_folder.size() && path.substr(0, old_folder.size()) == old_folder &&
      path[old_folder.size()] == '/') {
    return std::string(new_folder) + std::string(path.substr(old_folder.size()));
  }
  return std::nullopt;
}

std::uint64_t modified_time(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtime < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtime);
}

std::optional<std::uint64_t> created_time(const fs::path& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) return std::nullopt;
  // stx_mask tells which fields were filled in; where the file system gives no birth time, the
  // modification time stands in.
  std::int64_t seconds = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  if (seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds);
}

// Adds up file lengths through the subfolders. Links and entries that cannot be read count as 0.
std::uint64_t dir_size(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (ec) return 0;
  if (status.type() == fs::file_type::regular) {
    std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
  }
  if (status.type() != fs::file_type::directory) return 0;
  std::uint64_t total = 0;
  for (const fs::path& entry : scan_names(path)) total += dir_size(entry);
  return total;
}

// Units are decimal: 2500000 gives "2.5 MB". The unit is chosen before rounding, so 999999 gives
// "1000 KB".
std::string human_size(std::uint64_t bytes) {
  char text[64];
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1000000) {
    std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1e3);
  } else if (bytes < 1000000000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
  }
  return text;
}

// The flag is true for a folder found in a library and false for one known just from the recent
// list. A library root can itself be a project, and the search goes one level below it. Recent
// entries are not checked on disk, so a missing project is still listed.
std::vector<std::pair<fs::path, bool>> project_folders(const Settings& settings) {
  std::vector<std::pair<fs::path, bool>> out;
  std::set<std::string> taken;
  for (const std::string& text : settings.library_folders) {
    fs::path root = engine::shellexpand(text);
    std::vector<fs::path> candidates{root};
    std::vector<fs::path> subfolders;
    for (const fs::path& entry : scan_names(root)) {
      std::error_code ec;
      if (fs::is_directory(entry, ec)) subfolders.push_back(entry);
    }
    sort_paths(subfolders);
    candidates.insert(candidates.end(), subfolders.begin(), subfolders.end());
    for (const fs::path& candidate : candidates) {
      if (!is_project_folder(candidate)) continue;
      // The first find wins: libraries come before recents, so a project in both is listed once,
      // as true.
      if (taken.insert(path_key(candidate)).second) out.emplace_back(candidate, true);
    }
  }
  for (const Recent& recent : settings.recent) {
    if (taken.insert(path_key(recent.path)).second) out.emplace_back(fs::path(recent.path), false);
  }
  return out;
}

}  // namespace library
