#pragma once
// The automation thread "tembrix-automation": a tick every 40 ms for as long as the engine
// exists, holding only a weak reference between ticks.

#include <memory>

namespace engine {
class Engine;
}

namespace automation_cmd {

// Starts the detached thread running the engine's services' tick (without one it only
// sleeps); a failure to start it is ignored.
void spawn_tick(const std::shared_ptr<engine::Engine>& engine);

}  // namespace automation_cmd
