#pragma once
// Where a project's video file lies now: the stored path, else the same name in the project's
// folder (a project moved with its video beside it).

#include <optional>
#include <string>

namespace video_cmd {

// The first of `stored` (relative paths from `project_folder`) and `project_folder`/<file name
// of `stored`> that is a regular file; none when neither is. Any thread; touches the disk.
std::optional<std::string> resolve(const std::string& stored, const std::string& project_folder);

}  // namespace video_cmd
