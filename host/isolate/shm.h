#pragma once
// The shared audio block between the program and a plugin helper: one shared-memory object of
// fixed layout through which each audio round's samples, MIDI, parameter changes and transport
// travel, with a futex handshake so that neither side makes a system call unless the other
// is asleep.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/util/result.h"
#include "native/ah.h"

namespace host::isolate::shm {

inline constexpr std::uint32_t k_magic = 0x544D4231;  // "TMB1"
inline constexpr std::uint32_t k_max_frames = 4096;
inline constexpr std::uint32_t k_max_midi = 256;
inline constexpr std::uint32_t k_max_params = 64;

struct ParamChange {
  std::uint32_t index;
  float value;  // 0..1
};

struct Block {
  std::atomic<std::uint32_t> magic;
  std::atomic<std::uint32_t> request;          // program: one more per round
  std::atomic<std::uint32_t> done;             // helper: the request it finished
  std::atomic<std::uint32_t> helper_sleeping;  // helper: 1 while it waits for a round
  std::atomic<std::uint32_t> client_waiting;   // program: 1 while it sleeps for `done`
  std::uint32_t frames;
  std::uint32_t midi_count;
  std::uint32_t param_count;
  std::uint32_t output_valid;                  // helper: 0 when the plugin was busy
  std::atomic<std::uint32_t> crash_countdown;  // test hook: the helper dies on the round it hits 0
  std::uint32_t delay_ms;                      // test hook: sleep before each round
  std::uint32_t reserved;
  std::uint64_t helper_ns;  // the plugin's process call, nanoseconds
  AhTransport transport;
  AhMidiEvent midi_events[k_max_midi];
  ParamChange param_changes[k_max_params];
  float left[k_max_frames];
  float right[k_max_frames];
};
static_assert(offsetof(Block, helper_ns) == 48);
static_assert(offsetof(Block, transport) == 56);
static_assert(offsetof(Block, midi_events) == 120);
static_assert(offsetof(Block, param_changes) == 2168);
static_assert(offsetof(Block, left) == 2680);
static_assert(offsetof(Block, right) == 19064);
static_assert(sizeof(Block) == 35448);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// Waits while `*word == value`, at most `timeout_ns`; wakes one waiter. Shared futexes, so
// they work across the two processes' mappings.
void wait_on(std::atomic<std::uint32_t>& word, std::uint32_t value, std::int64_t timeout_ns) noexcept;
void wake_one(std::atomic<std::uint32_t>& word) noexcept;

class Region {
 public:
  // Program side: a new zeroed block with its magic; the descriptor is close-on-exec (the
  // spawner passes it on explicitly).
  static util::Result<std::shared_ptr<Region>> create();
  // Helper side: maps an inherited descriptor and checks the magic.
  static util::Result<std::shared_ptr<Region>> open_fd(int fd);
  ~Region();
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  Block& block() const noexcept { return *block_; }
  int fd() const noexcept { return fd_; }

 private:
  Region(int fd, Block* block) : fd_(fd), block_(block) {}
  int fd_;
  Block* block_;
};

}  // namespace host::isolate::shm
