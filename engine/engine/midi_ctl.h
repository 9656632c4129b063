#pragma once
// The MIDI control of one engine and its thread "tembrix-midi-ctl": controller movements that
// a mapping of the engine's project claims travel from the MIDI input callbacks through the
// engine's bounded queue to its control thread, which batches them. Every engine has its own
// filter, learn state, queue and thread, so a scratch engine never takes the user's
// controllers.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/midi_route/route.h"
#include "engine/model/midi_map.h"

namespace io {
class Shared;
}

namespace engine {

class Engine;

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

// The halves of a MIDI learn waiting to pair (see engine/midi_in/learn.h). Its mutex is never
// held while the engine lock is taken or a command runs.
struct LearnState {
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> one_shot{false};
  std::mutex mutex;
  std::optional<std::pair<model::MidiMap, Clock::time_point>> target;
  std::optional<std::pair<Hit, Clock::time_point>> hit;
  std::optional<model::MidiMap> last;
};

// What routes one engine's controller movements: the filter its graph sync rebuilds from its
// project's MIDI map, the learn flag (read without a lock by the input callbacks, the control
// thread and the command entry), the queue to its control thread and the learn state.
class MidiControl {
 public:
  midi_route::ControlFilter filter;
  ControlQueue queue;
  LearnState learn;

  bool learning() const noexcept { return learning_.load(std::memory_order_acquire); }
  void set_learning(bool on) noexcept { learning_.store(on, std::memory_order_release); }

 private:
  std::atomic<bool> learning_{false};
};

// Starts the engine's detached control thread on the queue of `shared`. The thread runs while
// `alive` is true and the engine exists, handing each batch to the engine's services (dropped
// without a handler there).
void spawn(std::weak_ptr<engine::Engine> engine, std::shared_ptr<std::atomic<bool>> alive,
           std::shared_ptr<io::Shared> shared);

}  // namespace engine
