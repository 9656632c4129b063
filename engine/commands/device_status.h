#pragma once
// The load status of a device as the project and inspection commands report it.

#include "engine/commands/cmd_result.h"

namespace engine {
struct EngineState;
}

namespace commands {

// Adds "status" to a device object ("ok", or "missing" when nothing runs for it) and, for a
// hosted ("external") device, "isolated" and "status_detail". An object without a text "id"
// is left alone. Engine lock held.
void device_status_json(engine::EngineState& state, Json& device);

}  // namespace commands
