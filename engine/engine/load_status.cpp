/*
 * Reports how hosted plugins fare, as `ext_status` tells it under the engine lock. One path
 * condenses a status to the few fields that project JSON carries; the other builds full reports
 * for the "fx_status" command. A hosted device without a status reads as "missing" when asked for
 * singly, but is left out of the command's list.
 */
#include "engine/engine/load_status.h"

#include <nlohmann/json.hpp>
#include <string>

#include "engine/catalog/args.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"

namespace engine {

std::string_view state_name(ExtState state) noexcept {
  switch (state) {
    case ExtState::ok:
      return "ok";
    case ExtState::crashed:
      return "crashed";
    case ExtState::unresponsive:
      return "unresponsive";
    case ExtState::held:
      return "held";
  }
  // Reached only by a value outside the four named states, as each of those returns above.
  return "ok";
}

}  // namespace engine

namespace plugins {

nlohmann::json host_report(const model::Plugin& device, const engine::ExtStatus& status) {
  nlohmann::json out = {{"plugin", device.id},
                        {"name", device.name},
                        {"status", engine::state_name(status.state)},
                        {"isolated", status.isolated},
                        {"crashes", status.crashes},
                        {"missed_blocks", status.missed_blocks}};
  if (!status.detail.empty()) out["detail"] = status.detail;
  if (status.pid) out["pid"] = *status.pid;
  return out;
}

}  // namespace plugins

namespace commands {

namespace {}  // namespace

LoadStatus load_status(const engine::EngineState& state, std::string_view device_id) {
  auto status = engine::ext_status(state, device_id);
  // `isolated` stays empty here, which makes `device_status_json` leave that field out instead of
  // claiming false.
  if (!status) return LoadStatus{"missing", std::nullopt, {}};
  return LoadStatus{engine::state_name(status->state), status->isolated, std::move(status->detail)};
}

void device_status_json(const engine::EngineState& state, nlohmann::json& device) {
  if (!device.is_object()) return;
  auto id = device.find("id");
  auto kind = device.find("kind");
  // `kind` is compared as a JSON value, so one that is absent or not a string also leaves the
  // object untouched.
  if (id == device.end() || !id->is_string() || kind == device.end() || *kind != "external") return;
  LoadStatus load = load_status(state, id->get_ref<const std::string&>());
  device["status"] = load.status;
  if (load.isolated) device["isolated"] = *load.isolated;
  if (!load.detail.empty()) device["status_detail"] = std::move(load.detail);
}

CmdResult cmd_fx_status(engine::Engine& engine, const nlohmann::json& args) {
  const engine::ReadGuard state = engine.read_state();
  const auto target = commands::arg_str(args, "target");
  const auto plugin = commands::arg_str(args, "plugin");
  // Giving only one of the two is no error: it yields the full list, just as giving neither does.
  if (target && plugin) {
    auto device = engine::plugin_on(state->project, *target, *plugin);
    if (!device) return util::fail(device.error());
    const model::Plugin& p = device.value();
    // The status is asked for before the kind is looked at. Without one, an external device is
    // "missing", and any other kind is reported as a built-in that is "ok".
    if (auto status = engine::ext_status(*state, p.id)) return plugins::host_report(p, *status);
    if (p.kind == model::PluginKind::external) {
      return nlohmann::json{
          {"plugin", p.id},
          {"name", p.name},
          {"status", "missing"},
          {"detail", "this plugin could not be loaded (not installed, or the plugin host is unavailable)"}};
    }
    return nlohmann::json{
        {"plugin", p.id}, {"name", p.name}, {"status", "ok"}, {"isolated", false}, {"builtin", true}};
  }
  nlohmann::json reports = nlohmann::json::array();
  std::uint64_t not_ok = 0;
  for (const model::Plugin* p : state->project.all_plugins()) {
    if (p->kind != model::PluginKind::external) continue;
    auto status = engine::ext_status(*state, p->id);
    if (!status) continue;
    // Crashed, unresponsive and held plugins all count. Devices skipped above for want of a status
    // are not counted, so `not_ok` can be 0 while a plugin is missing.
    if (status->state != engine::ExtState::ok) ++not_ok;
    reports.push_back(plugins::host_report(*p, *status));
  }
  return nlohmann::json{{"plugins", std::move(reports)}, {"not_ok", not_ok}};
}

}  // namespace commands
