#pragma once
// Which audio files a project uses and by what, and what a project folder holds: the report
// of project_files, which clean-up, collecting, relinking and trashing build on.

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/model/project.h"
#include "engine/util/result.h"

namespace library {

class Host;

// Asset id to the texts naming what uses it ("clip "Kick" on Drums", "a track setting", ...);
// only assets of the project that something uses. Pure.
using AssetUsers = std::map<std::string, std::vector<std::string>, std::less<>>;
AssetUsers used_assets(const model::Project& project);
// Path key of a file to the users of every asset stored at it, in asset-id order.
std::map<std::string, std::vector<std::string>, std::less<>> users_by_file(const model::Project& project);

// Whether the path names a regular file (links followed) that can be opened for reading.
bool readable_file(const std::string& path);

// Whether a file name has one of the audio extensions (compared lower-cased).
bool is_audio_name(const std::string& name);

struct ProjectUsingAudio {
  std::string folder;
  std::string name;
  std::set<std::string> files;  // path keys of the files inside the folder asked about
};
// The other projects of the library (library folders and recent list) that use audio files
// inside `folder`, in scan order.
std::vector<ProjectUsingAudio> projects_using_audio(Host& host, const std::filesystem::path& folder);

// project_files {"path"}: the folder's files in six groups, outside files, missing files,
// unused audio and whether the project is portable.
util::Result<nlohmann::json> project_files(Host& host, const nlohmann::json& args);

// The project moved to its current folder: assets whose files are gone are looked for where
// the move put them (the old folder rebased, then audio/, references/ and the folder itself by
// file name); unused assets that cannot be found are dropped. Returns the count relinked and
// the paths still missing, in asset-id order. Never fails.
struct Relinked {
  std::size_t count = 0;
  std::vector<std::string> missing;
};
Relinked relink_assets(model::Project& project, const std::filesystem::path& folder,
                       const std::optional<std::string>& old_folder);

}  // namespace library
