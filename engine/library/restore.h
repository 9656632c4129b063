#pragma once
// project_restore: brings an autosave back. For the open project it is one undo step and the
// project stays unsaved; an autosave of another project (or after a crash) becomes the open
// project, unsaved against its folder's project.json.

#include <nlohmann/json_fwd.hpp>

#include "engine/util/result.h"

namespace library {

class Host;

// {"backup": file path, "latest" (default) or a name from project_backups}.
util::Result<nlohmann::json> restore(Host& host, const nlohmann::json& args);

}  // namespace library
