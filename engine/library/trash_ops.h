#pragma once
// Where a moved project went, showing a folder in the file manager, and how the user's
// things leave their places: moved to the Trash (or a trash folder), never deleted.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "engine/util/result.h"

namespace library {

class Host;

// The trash folder override of the library record, else $TEMBRIX_TRASH_DIR, else the desktop
// Trash. In a trash folder an item whose name is taken gets " 2", " 3", ... after its whole
// name. Returns where the item now lies (none when the Trash does not say). Takes no lock.
util::Result<std::optional<std::filesystem::path>> move_to_trash(
    const std::filesystem::path& path, const std::optional<std::filesystem::path>& folder);
// The override, read under the library lock.
std::optional<std::filesystem::path> trash_override(Host& host);

// project_locate {"missing", "path"} -> {"path", "name"}: repoints the recent entry.
util::Result<nlohmann::json> locate(Host& host, const nlohmann::json& args);
// project_reveal {"path"} -> {"revealed"}: opens the folder holding it in the file manager.
util::Result<nlohmann::json> reveal_project(Host& host, const nlohmann::json& args);

}  // namespace library
