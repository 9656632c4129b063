#pragma once
// One tick of the automation write passes. Never waits for the engine lock: a busy lock skips
// the tick. While the transport runs it opens write passes for lanes of targets in write
// mode, rewrites every open pass's lane, ends passes when a touch is released, the transport
// stops or the play position jumps back, and publishes a plan when a lane changed.

namespace engine {
class Engine;
}

namespace commands::automation_cmd {

void automation_tick(engine::Engine& engine);

}  // namespace commands::automation_cmd
