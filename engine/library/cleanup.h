#pragma once
// project_cleanup: the audio files in the open project's audio folder that nothing uses are
// reported (dry run) or, confirmed and with the project saved, moved to the Trash; their
// assets leave the project, its history and its saved copy.

#include <nlohmann/json_fwd.hpp>

#include "engine/util/result.h"

namespace library {

class Host;

util::Result<nlohmann::json> cleanup(Host& host, const nlohmann::json& args);

}  // namespace library
