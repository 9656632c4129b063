#pragma once
// project_collect: makes the open project portable by copying the audio it uses from outside
// its folder into its audio folder, pointing the assets at the copies (one undo step) and
// saving.

#include <nlohmann/json_fwd.hpp>

#include "engine/util/result.h"

namespace library {

class Host;

// {"dry_run", "save"}. A failed copy stops the run: the copies made before it stay in the
// audio folder and the project is unchanged. An error of the edit or of the save is returned
// as it is; what was done before it (files copied, assets repointed) stays.
util::Result<nlohmann::json> collect_files(Host& host, const nlohmann::json& args);

}  // namespace library
