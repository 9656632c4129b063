/*
 * Runs the engine's periodic tick on a detached thread that nobody joins: it returns by itself
 * once the engine is gone.
 */
#include "engine/engine/automation_tick.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "engine/engine/engine.h"
#include "engine/engine/thread_name.h"

namespace engine {

void spawn_tick(const std::shared_ptr<Engine>& engine) {
  std::weak_ptr<Engine> weak = engine;
  try {
    std::thread([weak] {
      name_this_thread("tembrix-automation");
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // Held through the tick, so the engine cannot be destroyed while its callback runs.
        auto strong = weak.lock();
        if (!strong) return;
        if (const auto tick = strong->services().tick) tick(*strong);
      }
    }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace engine
