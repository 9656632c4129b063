#pragma once
// The automation thread "tembrix-automation": a tick every 40 ms for as long as the engine
// exists, holding only a weak reference between ticks.

#include <memory>

namespace engine {

class Engine;

// Starts the detached thread running the engine's services' tick (without one it only
// sleeps); a failure to start it is ignored.
void spawn_tick(const std::shared_ptr<Engine>& engine);

}  // namespace engine
