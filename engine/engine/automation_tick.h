#pragma once
// The automation thread "tembrix-automation": a tick every 40 ms for as long as the engine
// exists, holding only a weak reference between ticks. A tick opens write passes for lanes
// of targets in write mode while the transport runs, rewrites every open pass's lane, ends
// passes when a touch is released, the transport stops or the play position jumps back, and
// publishes a plan when a lane changed.

#include <memory>

namespace engine {
class Engine;
}

namespace automation_cmd {

// Starts the detached thread; a failure to start it is ignored.
void spawn_tick(const std::shared_ptr<engine::Engine>& engine);

// One tick. Never waits for the engine lock: a busy lock skips the tick.
void automation_tick(engine::Engine& engine);

}  // namespace automation_cmd
