#include "engine/commands/plugin_states.h"

#include "engine/engine/engine.h"
#include "engine/host_seam/base64.h"
#include "engine/model/plugin_state.h"

namespace commands {

void capture_plugin_states(engine::EngineState& state) {
  for (const auto& [id, plugin] : state.ext) {
    if (!plugin) continue;
    model::set_plugin_state(state.project, id, engine::base64_encode(plugin->get_state()));
  }
}

}  // namespace commands
