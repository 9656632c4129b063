#pragma once
// The lock of records shared between the engine side and the render path. The audio thread
// only ever try-locks it (one atomic exchange, no system call on either lock or unlock) and
// skips its work on a busy record for the block; an offline render waits for it, so that
// its result never depends on an edit that happened to run at the same time. The engine
// side holds it only for short edits and, when it finds it busy, yields until the other
// side lets go.

#include <atomic>
#include <mutex>
#include <thread>

namespace pdc {

class RtMutex {
 public:
  bool try_lock() noexcept {
    return !held_.load(std::memory_order_relaxed) && !held_.exchange(true, std::memory_order_acquire);
  }
  // Engine side and offline renders only.
  void lock() noexcept {
    while (!try_lock()) std::this_thread::yield();
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

// How the render path takes a shared record: live it only tries (the audio thread never
// waits; check owns_lock), offline it waits until the record is free.
template <class Mutex>
std::unique_lock<Mutex> render_lock(Mutex& mutex, bool offline) noexcept {
  if (offline) return std::unique_lock<Mutex>(mutex);
  return std::unique_lock<Mutex>(mutex, std::try_to_lock);
}

}  // namespace pdc
