#pragma once
// The usage feature a call of a command counts as, which the command's record names beside its
// handler (command_use.h counts it).

#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace analytics {
struct Feature;
}

namespace usage {

// The feature a call with `args` counts as, or none: the call is not counted. Pure.
using FeatureOf = std::optional<analytics::Feature> (*)(const nlohmann::json& args);

}  // namespace usage
