#pragma once
// Where a project's video file lies now: the stored path, else the same name beside the
// project (a project moved with its video, or the video kept in its own folder).

#include <optional>
#include <string>

namespace video {

// The first regular file of: `stored` (a relative path read from `project_folder`), then,
// when `stored` ends in a file name N and the project has a folder P, P/N, P/video/N,
// P/Video/N and N in the folder that holds P. None when none is. Errors of the file system
// count as absent. Any thread; touches the disk.
std::optional<std::string> resolve(const std::string& stored, const std::string& project_folder);

}  // namespace video
