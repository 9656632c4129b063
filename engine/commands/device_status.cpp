/*
 * Adds the load status to a device's JSON by looking its id up in the engine's live state; objects
 * without a text id are left unchanged.
 */
#include "engine/commands/device_status.h"

#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"

namespace commands {

void device_status_json(engine::EngineState& state, Json& device) {
  if (!device.is_object()) return;
  auto id_it = device.find("id");
  if (id_it == device.end() || !id_it->is_string()) return;
  const std::string id = id_it->get<std::string>();
  const bool external = device.value("kind", std::string()) == "external";
  if (!external) {
    // A built-in device is judged by whether a node exists under its id.
    device["status"] = state.nodes.count(id) != 0 ? "ok" : "missing";
    return;
  }
  // A device that doesn't say counts as isolated.
  device["isolated"] = device.value("isolate", true);
  std::optional<engine::ExtStatus> status = engine::ext_status(state, id);
  const bool loaded = state.ext.count(id) != 0;
  if (!loaded) {
    device["status"] = "missing";
    // A loaded device without a status report counts as ok, with an empty detail.
    device["status_detail"] =
        "this plugin could not be loaded (not installed, or the plugin host is unavailable)";
  } else if (!status || status->ok) {
    device["status"] = "ok";
    device["status_detail"] = status ? status->detail : std::string();
  } else {
    device["status"] = "crashed";
    device["status_detail"] = status->detail;
  }
}

}  // namespace commands
