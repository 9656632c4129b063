#pragma once
// project_collect: makes the open project portable by copying the audio it uses from outside
// its folder into its audio folder, pointing the assets at the copies (one undo step) and
// saving.

#include <nlohmann/json_fwd.hpp>

#include "engine/util/result.h"

namespace library {

class Host;

// {"dry_run", "save"}. Copying is all or nothing: when a copy or the edit fails, the copies
// made by this run are removed and the project is unchanged. A failed save after the edit
// is reported with what was left (files copied, project repointed but unsaved).
util::Result<nlohmann::json> collect_files(Host& host, const nlohmann::json& args);

}  // namespace library
