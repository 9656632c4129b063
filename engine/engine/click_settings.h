#pragma once
// The click track's settings as a JSON view and their setter, for the click commands. The
// settings are the parameters of the click track's "click" instrument and its output route.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/util/result.h"

namespace model {
struct Project;
struct Track;
}  // namespace model

namespace engine::cue {

// Engine thread, under the engine lock.
nlohmann::json click_json(const model::Track& track);
util::Status click_set(model::Project& project, std::string_view track_id, const nlohmann::json& args);

}  // namespace engine::cue
