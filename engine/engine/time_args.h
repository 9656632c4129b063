#pragma once
// Normalising of time arguments before a command runs. This build takes times as seconds
// already; the time-argument language replaces this step without the command entry changing.

#include <nlohmann/json_fwd.hpp>

#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace timeline_cmds {

// The arguments with every time argument expressed in seconds, or an error text.
util::Result<nlohmann::json> time_range(engine::Engine& engine, const nlohmann::json& args);

}  // namespace timeline_cmds
