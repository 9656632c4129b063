/*
 * Carries controller movements from MIDI callbacks to the engine's handler through a mutex-guarded
 * queue and one detached thread. The thread waits for a first hit, lets a short burst gather,
 * merges it and hands over the batch outside the queue's lock. It owns the shared state but holds
 * the engine weakly, so waiting for hits does not keep an engine alive.
 */
#include "engine/engine/midi_ctl.h"

#include <system_error>
#include <thread>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/thread_name.h"

namespace engine {

namespace {

constexpr auto k_wait = std::chrono::milliseconds(200);
constexpr auto k_batch_window = std::chrono::milliseconds(4);

// A burst of movements of one controller becomes one entry with the latest value; the entry
// keeps the place of its first movement.
void add_to_batch(std::vector<Hit>& batch, const Hit& hit) {
  for (Hit& held : batch) {
    if (held.port == hit.port && held.channel == hit.channel && held.cc == hit.cc) {
      held.value = hit.value;
      return;
    }
  }
  batch.push_back(hit);
}

void run(std::shared_ptr<io::Shared> shared, std::weak_ptr<engine::Engine> weak,
         std::shared_ptr<std::atomic<bool>> alive) {
  engine::name_this_thread("tembrix-midi-ctl");
  ControlQueue& queue = shared->midi_control.queue;
  std::vector<Hit> batch;
  while (alive->load(std::memory_order_acquire)) {
    // The timed wait lets the loop notice a cleared `alive` even when no hit arrives.
    auto first = queue.take(k_wait);
    if (!first) continue;
    batch.clear();
    batch.push_back(*first);
    std::this_thread::sleep_for(k_batch_window);
    while (auto more = queue.take(std::chrono::milliseconds(0))) add_to_batch(batch, *more);
    // Held for this batch alone; an engine already destroyed ends the thread.
    auto strong = weak.lock();
    if (!strong) return;
    if (const auto handler = strong->services().midi_batch) handler(*strong, batch);
  }
}

}  // namespace

bool ControlQueue::offer(Hit hit) {
  {
    std::lock_guard lock(mutex_);
    if (hits_.size() >= k_capacity) return false;
    hits_.push_back(hit);
  }
  // Notified after the lock is released, so the woken consumer need not wait for it.
  ready_.notify_one();
  return true;
}

std::optional<Hit> ControlQueue::take(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // The predicate absorbs spurious wakeups; a wait of 0 just polls.
  if (!ready_.wait_for(lock, wait, [&] { return !hits_.empty(); })) return std::nullopt;
  Hit hit = hits_.front();
  hits_.pop_front();
  return hit;
}

void spawn(std::weak_ptr<engine::Engine> engine, std::shared_ptr<std::atomic<bool>> alive,
           std::shared_ptr<io::Shared> shared) {
  try {
    std::thread(run, std::move(shared), std::move(engine), std::move(alive)).detach();
  } catch (const std::system_error&) {
    // The engine runs without MIDI control.
  }
}

}  // namespace engine
