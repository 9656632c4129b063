#pragma once
// The commands that open, copy, rename and trash whole project folders and save the open
// project under a new name. Each runs on the caller's thread, takes the engine's locks for
// short spans and does its file work with no lock held.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace library {

class Host;

// Every string value equal to the old folder or below it moved to the new one; returns how
// many changed.
std::size_t rebase_json_paths(nlohmann::ordered_json& value, std::string_view old_folder,
                              std::string_view new_folder);
// Copies the folder's regular files and folders (not links), skipping `skip` at the top level.
// Returns the bytes copied, or "cannot copy <path>: <reason>".
util::Result<std::uint64_t> copy_tree(const std::filesystem::path& from, const std::filesystem::path& to,
                                      const std::vector<std::string>& skip);

util::Result<nlohmann::json> load(Host& host, const nlohmann::json& args);
util::Result<nlohmann::json> save_as(Host& host, const nlohmann::json& args);
util::Result<nlohmann::json> duplicate(Host& host, const nlohmann::json& args);
util::Result<nlohmann::json> rename(Host& host, const nlohmann::json& args);
util::Result<nlohmann::json> trash_project(Host& host, const nlohmann::json& args);

}  // namespace library
