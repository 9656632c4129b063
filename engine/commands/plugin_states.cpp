/*
 * Copies the states of running hosted plugins into the project as base64 text, gathering them in a
 * map by device id before writing any to the records.
 */
#include "engine/commands/plugin_states.h"

#include "engine/base64/base64.h"
#include "engine/engine/engine.h"
#include "engine/model/plugin_state.h"

namespace commands {

void encode_plugin_states(
    const std::map<std::string, std::shared_ptr<engine::ExtPlugin>, std::less<>>& loaded,
    std::map<std::string, std::string, std::less<>>& out) {
  // An id whose instance is null is skipped and adds no entry.
  for (const auto& [id, plugin] : loaded)
    if (plugin) out.insert_or_assign(id, base64::encode(plugin->get_state()));
}

void capture_plugin_states(engine::EngineState& state) {
  std::map<std::string, std::string, std::less<>> states;
  encode_plugin_states(state.ext, states);
  for (const auto& [id, text] : states) model::set_plugin_state(state.project, id, text);
}

}  // namespace commands
