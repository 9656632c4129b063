/*
 * Default host report, defined here because the header only forward-declares the JSON type.
 */
#include "engine/host_seam/plugin_host.h"

#include <nlohmann/json.hpp>

namespace engine {

nlohmann::json PluginHost::status() { return nlohmann::json::object(); }

}  // namespace engine
