/*
 * Polls the engine for latency changes four times a second from a detached thread, for as long as
 * the engine lives.
 */
#include "engine/engine/latency_watch.h"

#include <pthread.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "engine/engine/engine.h"

namespace pdc {

bool spawn_watch(const std::shared_ptr<engine::Engine>& engine) {
  std::weak_ptr<engine::Engine> weak = engine;
  try {
    std::thread([weak] {
      pthread_setname_np(pthread_self(), "tembrix-pdc");
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // The strong reference lasts for one pass and is dropped before the next sleep, so a
        // sleeping thread never keeps the engine alive.
        auto strong = weak.lock();
        if (!strong) return;
        strong->refresh_latency();
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace pdc
