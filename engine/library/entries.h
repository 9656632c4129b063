#pragma once
// The projects list: one entry per project folder of the library and per recent project, with
// its facts read from the folder, turned into JSON, sorted and filtered for projects_list.

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/library/settings.h"
#include "engine/model/project.h"
#include "engine/util/result.h"

namespace library {

class Host;

struct Entry {
  std::string path;  // the folder as listed, not resolved
  std::string name;
  std::optional<model::Project> project;  // when project.json reads
  std::optional<std::string> unreadable;  // why project.json, present, did not read
  std::uint64_t opened = 0;               // Unix seconds; 0 when not in the recent list
  std::uint64_t modified = 0;             // of project.json
  std::uint64_t created = 0;              // of the folder
  std::uint64_t size_bytes = 0;           // the folder tree, links not followed
  bool missing = false;                   // no regular project.json
  bool in_library = false;                // found in a library folder, not only in the recent list
};

// Canonical folder text to (opened, name) of its recent entry; a later entry wins.
using RecentMap = std::map<std::string, std::pair<std::uint64_t, std::string>, std::less<>>;
RecentMap recent_map(const std::vector<Recent>& recent);

Entry build_entry(const std::filesystem::path& folder, bool in_library, const RecentMap& recent);
// The entries of every candidate folder, in candidate order.
std::vector<Entry> list_projects(const Settings& settings);
// The entry as projects_list shows it; `open_folder` is the open project's canonical folder.
nlohmann::json entry_json(const Entry& entry, const std::optional<std::string>& open_folder, bool thumbnails);

// Sort orders: newest of opened and modified first (ties: earlier in the recent list first),
// and by lower-cased name.
bool recent_order(const Entry& a, const Entry& b, const std::vector<Recent>& recent);
bool name_order(const Entry& a, const Entry& b);
// False for a missing entry; else the lower-cased name or folder name equals `lowered`.
bool matches_name(const Entry& entry, const std::string& lowered);

// projects_list {"query", "sort", "thumbnails"} -> {"library_folders", "count", "projects"}.
util::Result<nlohmann::json> list(Host& host, const nlohmann::json& args);

}  // namespace library
