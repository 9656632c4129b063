/*
 * Holds controller routing state shared by the whole process: port names, a filter of mapped
 * controllers, the learning flag, the touch hook and a queue of hits. sync turns a project's
 * mappings into the filter, on_cc tests incoming messages against it, and claimed hits wait in the
 * queue for receive or try_receive. open_queue has to run first; until then offered hits are
 * dropped.
 */
#include "engine/midi_in/route.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <tuple>

#include "engine/engine/io_shared.h"
#include "engine/model/project.h"

namespace midi_in {
namespace {

// A port's id is its index in `names`. Names are added at the end and not removed, so an id keeps
// its meaning while the process runs.
struct PortTable {
  std::mutex mutex;
  std::vector<std::string> names;
};
PortTable& ports() {
  static PortTable table;
  return table;
}

struct Triple {
  std::uint8_t port;
  std::uint8_t ch;
  std::uint8_t cc;
  bool operator==(const Triple&) const = default;
};
// Input threads read under a shared lock and do not block one another; sync takes it exclusively
// to replace the list.
struct Filter {
  std::shared_mutex mutex;
  std::vector<Triple> triples;
};
Filter& filter() {
  static Filter f;
  return f;
}

std::atomic<bool> g_learning{false};
std::atomic<TouchHook> g_touch{nullptr};

// A bounded queue with a timed receive. The mutex is held only to copy one hit in or out, so
// an offering MIDI input thread never waits for long.
class HitQueue {
 public:
  static constexpr std::size_t k_capacity = 4096;
  // All slots are allocated up front, so offer, which is noexcept, needs no memory.
  HitQueue() { slots_.resize(k_capacity); }

  bool offer(const Hit& hit) noexcept {
    std::unique_lock lock(mutex_);
    // When full, the new hit is refused and the older ones stay.
    if (count_ == k_capacity) return false;
    // The write position wraps round: with head 4094 and 3 hits waiting, the next goes to slot 1.
    slots_[(head_ + count_) % k_capacity] = hit;
    ++count_;
    // Unlocking first spares the woken receiver from waiting on the mutex again.
    lock.unlock();
    ready_.notify_one();
    return true;
  }
  std::optional<Hit> receive(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The condition guards against spurious wake-ups and returns at once if a hit is already
    // waiting.
    if (!ready_.wait_for(lock, timeout, [this] { return count_ > 0; })) return std::nullopt;
    return take();
  }
  std::optional<Hit> try_receive() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return std::nullopt;
    return take();
  }

 private:
  // The caller must hold the mutex and have checked that count_ is above 0.
  Hit take() {
    Hit hit = slots_[head_];
    head_ = (head_ + 1) % k_capacity;
    --count_;
    return hit;
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Hit> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

std::atomic<HitQueue*> g_queue{nullptr};

}  // namespace

// Looks a name up and registers it if new: the first name gets 0, the next 1, and a repeated name
// its old id.
std::uint8_t port_id(std::string_view name) {
  PortTable& t = ports();
  std::lock_guard lock(t.mutex);
  for (std::size_t i = 0; i < t.names.size(); ++i) {
    if (t.names[i] == name) return static_cast<std::uint8_t>(i);
  }
  // Keeps k_any_port from becoming a real port's id. Names beyond the limit get that wildcard and
  // are not stored.
  if (t.names.size() >= k_any_port) return k_any_port;
  t.names.emplace_back(name);
  return static_cast<std::uint8_t>(t.names.size() - 1);
}

std::optional<std::string> port_name(std::uint8_t id) {
  PortTable& t = ports();
  std::lock_guard lock(t.mutex);
  if (id >= t.names.size()) return std::nullopt;
  // Returns a copy, because the table may grow and move its strings once the lock is released.
  return t.names[id];
}

void sync(const model::Project& project) {
  std::vector<Triple> triples;
  triples.reserve(project.midi_map.size());
  for (const model::MidiMap& m : project.midi_map) {
    // Port ids are resolved before the filter is locked, so the two mutexes are not held together
    // and input threads are kept out only briefly.
    triples.push_back({m.port ? port_id(*m.port) : k_any_port, m.ch, m.cc});
  }
  Filter& f = filter();
  std::unique_lock lock(f.mutex);
  if (f.triples != triples) f.triples = std::move(triples);
}

bool on_cc(std::uint8_t port, const std::uint8_t* bytes, std::size_t n) noexcept {
  if (n < 3 || (bytes[0] & 0xF0) != 0xB0 || bytes[1] > 119) return false;
  const std::uint8_t ch = static_cast<std::uint8_t>((bytes[0] & 0x0F) + 1);
  const std::uint8_t cc = bytes[1];
  // While learning, controllers 0 to 119 are claimed without consulting the filter.
  if (!learning()) {
    Filter& f = filter();
    std::shared_lock lock(f.mutex);
    bool found = false;
    for (const Triple& t : f.triples) {
      // k_any_port and channel 0 are wildcards; the controller number must match exactly.
      if ((t.port == k_any_port || t.port == port) && t.cc == cc && (t.ch == 0 || t.ch == ch)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  // The result is ignored: a claimed message stays away from the tracks even if the queue refuses
  // it.
  offer(Hit{port, ch, cc, static_cast<std::uint8_t>(bytes[2] & 0x7F)});
  return true;
}

void input_callback(io::Shared& shared, std::uint8_t port, const std::uint8_t* bytes,
                    std::size_t n) noexcept {
  // Just channel messages, status 0x80 to 0xEF, get past this point.
  if (n == 0 || bytes[0] < 0x80 || bytes[0] > 0xEF) return;
  if (on_cc(port, bytes, n)) return;
  io::LiveMidi entry;
  entry.port = port;
  for (std::size_t i = 0; i < 3 && i < n; ++i) entry.msg[i] = bytes[i];
  std::lock_guard lock(shared.midi_tx.mutex);
  shared.midi_tx.value.push(entry);
}

bool learning() noexcept { return g_learning.load(std::memory_order_acquire); }
void set_learning(bool on) noexcept { g_learning.store(on, std::memory_order_release); }

bool offer(const Hit& hit) noexcept {
  HitQueue* q = g_queue.load(std::memory_order_acquire);
  return q != nullptr && q->offer(hit);
}

// The mutex makes the check and the creation one step, so just one call creates the queue and
// returns true. The release store pairs with the acquire loads, so other threads see a fully built
// queue.
bool open_queue() {
  static std::mutex once;
  std::lock_guard lock(once);
  if (g_queue.load(std::memory_order_acquire) != nullptr) return false;
  // Lives for the whole process, like the control thread that drains it.
  g_queue.store(new HitQueue(), std::memory_order_release);
  return true;
}

std::optional<Hit> receive(std::chrono::milliseconds timeout) {
  HitQueue* q = g_queue.load(std::memory_order_acquire);
  // Without a queue this returns at once instead of waiting out the timeout.
  return q ? q->receive(timeout) : std::nullopt;
}

std::optional<Hit> try_receive() {
  HitQueue* q = g_queue.load(std::memory_order_acquire);
  return q ? q->try_receive() : std::nullopt;
}

void install_touch_hook(TouchHook hook) noexcept { g_touch.store(hook, std::memory_order_release); }
// Null until a hook is installed, so callers must check before calling it.
TouchHook touch_hook() noexcept { return g_touch.load(std::memory_order_acquire); }

}  // namespace midi_in
