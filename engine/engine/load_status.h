#pragma once
// The health of hosted plugins as commands report it: one plugin's report, the annotation of
// device objects in project JSON, and the "fx_status" command.

#include <optional>
#include <string>
#include <string_view>

#include "engine/host_seam/plugin_host.h"
#include "engine/util/cmd_result.h"

namespace model {
struct Plugin;
}
namespace engine {
class Engine;
struct EngineState;
}  // namespace engine

namespace engine {

// "ok", "crashed", "unresponsive" or "held".
std::string_view state_name(ExtState state) noexcept;

}  // namespace engine

namespace plugins {

// {"plugin", "name", "status", "isolated", "crashes", "missed_blocks"} and, when there are
// some, "detail" and "pid".
nlohmann::json host_report(const model::Plugin& device, const engine::ExtStatus& status);

}  // namespace plugins

namespace commands {

// What the project's JSON says of a hosted device's load: "status" (the state name, or
// "missing" when no live instance answers) and, with a live instance, "isolated" and the
// "status_detail" when it is not empty.
struct LoadStatus {
  std::string_view status;
  std::optional<bool> isolated;
  std::string detail;
};

// Caller holds the engine lock. The load status of the hosted device with this id.
LoadStatus load_status(const engine::EngineState& state, std::string_view device_id);

// Caller holds the engine lock. Adds "status" (and "isolated", "status_detail") to the JSON
// object of a hosted device; built-in devices are left as they are.
void device_status_json(const engine::EngineState& state, nlohmann::json& device);

// "fx_status": with both `target` and `plugin` one device's report, otherwise the reports of
// every hosted plugin that has a live instance. Takes the engine lock.
CmdResult cmd_fx_status(engine::Engine& engine, const nlohmann::json& args);

}  // namespace commands
