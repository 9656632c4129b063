#pragma once
// Turning a library command's project argument (a path or a project's name) into a folder.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace library {

class Host;

// The texts joined with ", ", as the library's messages list names.
std::string join_list(const std::vector<std::string>& parts);

// An existing folder as it is; a file's folder; a text with "/" that names nothing is an
// error; any other text is matched against the names of the library's readable projects
// (exactly first, then as part of a name).
util::Result<std::filesystem::path> find_project(Host& host, std::string_view text);

// The folder a library command works on: its "path" argument (which must hold a project), or
// the open project's folder.
util::Result<std::filesystem::path> project_arg(Host& host, const nlohmann::json& args);

}  // namespace library
