#include "video/video_cmd/resolve.h"

#include <filesystem>
#include <system_error>

namespace video_cmd {

std::optional<std::string> resolve(const std::string& stored, const std::string& project_folder) {
  namespace fs = std::filesystem;
  if (stored.empty()) return std::nullopt;
  std::error_code ec;
  fs::path first(stored);
  if (first.is_relative() && !project_folder.empty()) first = fs::path(project_folder) / first;
  if (fs::is_regular_file(first, ec)) return first.string();
  if (project_folder.empty()) return std::nullopt;
  const fs::path beside = fs::path(project_folder) / fs::path(stored).filename();
  if (fs::is_regular_file(beside, ec)) return beside.string();
  return std::nullopt;
}

}  // namespace video_cmd
