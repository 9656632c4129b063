#pragma once
// The load status of a device as the project and inspection commands report it.

#include "engine/util/cmd_result.h"

namespace engine {
struct EngineState;
}

namespace commands {

// Adds to a hosted ("external") device object its "status" ("missing" when nothing runs for
// it), "isolated" and "status_detail"; built-in devices and objects without a text "id" are
// left alone. Engine lock held. Defined with the other load-status reports
// (engine/engine/load_status.cpp).
void device_status_json(const engine::EngineState& state, Json& device);

}  // namespace commands
