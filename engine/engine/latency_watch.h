#pragma once
// The latency watch: a thread that notices when a hosted plugin changes its latency and
// republishes the plan so that compensation follows.

#include <memory>

namespace engine {
class Engine;
}

namespace pdc {

// Starts the detached thread "tembrix-pdc" holding only a weak reference; it ends when the
// engine is gone. Returns false when the thread could not be started.
bool spawn_watch(const std::shared_ptr<engine::Engine>& engine);

}  // namespace pdc
