#pragma once
// Small pieces the edit command handlers share: whole numbers, limits and rounding, and the
// finishing steps of an edit (the argument readers are engine/catalog/args.h). Includes nlohmann: command
// sources only.

#include <cmath>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/param_map.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine

namespace model {
struct Project;
struct Track;
}  // namespace model

namespace commands::support {

// A non-negative integer written without a decimal point or exponent.
std::optional<std::uint64_t> whole(const Json& value);

// `v` limited to lo..hi; callers pass numbers that are not NaN.
inline double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace commands::support
