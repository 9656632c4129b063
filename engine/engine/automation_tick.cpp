#include "engine/engine/automation_tick.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "engine/engine/engine.h"
#include "engine/engine/thread_name.h"

namespace automation_cmd {

namespace {

std::atomic<TickFn> g_tick{nullptr};

}  // namespace

void install_tick(TickFn fn) noexcept { g_tick.store(fn, std::memory_order_release); }

void spawn_tick(const std::shared_ptr<engine::Engine>& engine) {
  std::weak_ptr<engine::Engine> weak = engine;
  try {
    std::thread([weak] {
      engine::name_this_thread("tembrix-automation");
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        auto strong = weak.lock();
        if (!strong) return;
        if (TickFn tick = g_tick.load(std::memory_order_acquire)) tick(*strong);
      }
    }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace automation_cmd
