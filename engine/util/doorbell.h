#pragma once
// A thread with nothing to do sleeps on a doorbell until another thread says that something
// changed, and a stream at rest is marked by the bell's count when its rest began.
//
// Ringing is cheap while nobody sleeps (one atomic increment and one load); it takes the
// bell's short lock only to wake a sleeper. The count and the sleepers are both sequentially
// consistent, so a ring that the sleeper's check missed always finds it counted as asleep.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

namespace util {

class Doorbell {
 public:
  // Any thread but the sleeper's. Wakes every sleeper at once.
  void ring() noexcept {
    rings_.fetch_add(1);
    if (sleepers_.load() == 0) return;
    std::lock_guard lock(mutex_);
    wake_.notify_all();
  }

  // Any thread. How often the bell has rung.
  std::uint64_t rings() const noexcept { return rings_.load(); }

  // Sleeps until the bell rang after it had rung `seen` times, or until `deadline`; true when
  // it rang. Blocks: never on an audio callback.
  bool wait_until(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    sleepers_.fetch_add(1);
    const bool rang = wake_.wait_until(lock, deadline, [&] { return rings_.load() != seen; });
    sleepers_.fetch_sub(1);
    return rang;
  }

 private:
  std::atomic<std::uint64_t> rings_{0};
  std::atomic<std::uint32_t> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
};

// An engine's word to its streams that the buffers to come would be silence that changes
// nothing: `since` holds the bell's count when its output last rendered such a buffer with
// nothing waiting to be played (k_awake after any other buffer). Whatever may make it sound
// (a command, a new plan, a note, a preview) rings the bell, which ends the rest.
struct StreamRest {
  static constexpr std::uint64_t k_awake = std::numeric_limits<std::uint64_t>::max();

  Doorbell bell;
  std::atomic<std::uint64_t> since{k_awake};

  // The bell's count the rest began at while it holds, else k_awake. Any thread.
  std::uint64_t holds() const noexcept {
    const std::uint64_t at = since.load(std::memory_order_acquire);
    return at != k_awake && at == bell.rings() ? at : k_awake;
  }
};

}  // namespace util
