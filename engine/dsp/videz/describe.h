#pragma once
// Videz in words: a parameter map described section by section the way a player reads the
// panel, the parameters that differ from the init patch, and the JSON listing of the factory
// presets. Read-only; command thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp::videz::patch {

nlohmann::json describe(const ParamMap& params, const std::optional<std::string>& preset);

// The rows the map holds with a value more than 1e-9 from the row's default, by name.
ParamMap changed_params(const ParamMap& params);

// The factory presets by category, filtered by a category and query words.
util::Result<nlohmann::json> presets_json(const std::optional<std::string>& category,
                                          const std::optional<std::string>& query);

}  // namespace dsp::videz::patch
