#pragma once
// The MIDI control thread "tembrix-midi-ctl": controller movements that a mapping claims
// travel from the MIDI input callbacks through one bounded queue to this thread, which
// batches them. One queue and one thread per process: a second engine finds the queue set
// and starts no second thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {
class Engine;
}

namespace midi_in {

// One controller movement: port id, channel 1..16, controller 0..119, value 0..127.
struct Hit {
  std::uint8_t port = 255;
  std::uint8_t channel = 1;
  std::uint8_t cc = 0;
  std::uint8_t value = 0;
};

// A bounded multi-producer queue of hits with one consumer, the control thread.
class ControlQueue {
 public:
  static constexpr std::size_t k_capacity = 4096;

  // MIDI input callbacks; never waits on a full queue: the hit is dropped (false).
  bool offer(Hit hit);
  // Control thread: the next hit, waiting at most `wait`.
  std::optional<Hit> take(std::chrono::milliseconds wait);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Hit> hits_;
};

// The process-wide queue, or null before the first engine started its control thread.
std::shared_ptr<ControlQueue> control_queue();

// Creates the queue and starts the detached control thread, unless an earlier call of the
// process already did. The thread runs while `alive` is true and the engine exists, handing
// each batch to the engine's services (dropped without a handler there).
void spawn(std::weak_ptr<engine::Engine> engine, std::shared_ptr<std::atomic<bool>> alive);

}  // namespace midi_in
