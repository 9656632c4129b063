#pragma once
// The automation thread "tembrix-automation": a tick every 40 ms for as long as the engine
// exists, holding only a weak reference between ticks.

#include <memory>

namespace engine {
class Engine;
}

namespace automation_cmd {

// Starts the detached thread; a failure to start it is ignored.
void spawn_tick(const std::shared_ptr<engine::Engine>& engine);

// The tick the thread runs, installed by the automation commands; none: the thread only sleeps.
using TickFn = void (*)(engine::Engine& engine);
void install_tick(TickFn fn) noexcept;

}  // namespace automation_cmd
