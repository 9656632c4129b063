#pragma once
// Small pieces the edit command handlers share: typed argument reads in the command
// set's words, and the finishing steps of an edit. Includes nlohmann: command sources only.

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

// The member `key` of an argument object, or null when absent or the arguments are no object.
const Json* member(const Json& args, std::string_view key);

// A text argument; anything but a JSON string counts as absent.
std::optional<std::string> text(const Json& args, std::string_view key);
// A required text: "missing '<key>'".
util::Result<std::string> req_text(const Json& args, std::string_view key);
// A number argument (any JSON number as a 64-bit float). A NaN (only reachable from code,
// never from JSON text) counts as absent, so no NaN ever reaches the document.
std::optional<double> number(const Json& args, std::string_view key);
// A required number: "missing number '<key>'".
util::Result<double> req_number(const Json& args, std::string_view key);
// A boolean argument; anything but a JSON boolean counts as absent.
std::optional<bool> boolean(const Json& args, std::string_view key);
// A non-negative integer written without a decimal point or exponent.
std::optional<std::uint64_t> whole(const Json& value);

// `v` limited to lo..hi; callers pass numbers that are not NaN.
inline double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Half away from zero to `places` decimals; a result that is not finite becomes null.
Json rounded(double v, int places);

}  // namespace commands::support
