/*
 * Searches the disk for a project's video and returns the first candidate that is a regular file.
 * The tests take an error code, so an unreadable path does not throw.
 */
#include "video/video_cmd/resolve.h"

#include <filesystem>
#include <system_error>

namespace video {

std::optional<std::string> resolve(const std::string& stored, const std::string& project_folder) {
  namespace fs = std::filesystem;
  if (stored.empty()) return std::nullopt;
  std::error_code ec;
  fs::path first(stored);
  if (first.is_relative() && !project_folder.empty()) first = fs::path(project_folder) / first;
  if (fs::is_regular_file(first, ec)) return first.string();
  const fs::path name = fs::path(stored).filename();
  // A stored path that ends in a slash has an empty name, which leaves nothing to look for.
  if (project_folder.empty() || name.empty() || name == "." || name == "..") return std::nullopt;
  const fs::path folder(project_folder);
  for (const fs::path& candidate :
       {folder / name, folder / "video" / name, folder / "Video" / name, folder.parent_path() / name}) {
    std::error_code e;
    if (fs::is_regular_file(candidate, e)) return candidate.string();
  }
  return std::nullopt;
}

}  // namespace video
