#pragma once
// The lock of records shared between the engine side and the audio thread. The audio thread
// only ever try-locks it (one atomic exchange, no system call on either lock or unlock) and
// skips its work on a busy record for the block; the engine side holds it only for short
// edits and, when it finds it busy, yields until the audio thread lets go.

#include <atomic>
#include <thread>

namespace pdc {

class RtMutex {
 public:
  bool try_lock() noexcept {
    return !held_.load(std::memory_order_relaxed) && !held_.exchange(true, std::memory_order_acquire);
  }
  // Engine side only.
  void lock() noexcept {
    while (!try_lock()) std::this_thread::yield();
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

}  // namespace pdc
