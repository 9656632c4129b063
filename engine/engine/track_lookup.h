#pragma once
// Finds a track by a user's text: its exact id, else the one track whose name matches
// without regard to case (Unicode lower case). The command set knows it as
// commands::resolve_track; code below the command layer calls it here.

#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace model {
struct Project;
}

namespace engine {

util::Result<std::string> find_track(const model::Project& project, std::string_view text);

}  // namespace engine
