#pragma once
// The WebAssembly sandbox that runs community plugins: a compiled plugin module and its
// running instances. No import reaches a module; each instance has its own store (a V8
// isolate) with a linear memory of at most 256 MiB, and every call into it runs under a time
// limit kept by the clock thread "tmb-sandbox-clock". A call that traps or runs too long marks
// the instance failed; a failed instance outputs silence and is never called again.
//
// The runtime's own headers stay inside this folder's sources.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/util/result.h"
#include "sandbox/desc.h"

namespace sandbox {

// The whole linear memory one instance may have: 256 MiB, 4096 pages of 64 KiB.
inline constexpr std::uint32_t k_max_memory_pages = 4096;
// Calls may run until the clock has advanced this many ticks past the tick they started in.
inline constexpr std::uint64_t k_deadline_ticks = 4;
inline constexpr int k_tick_ms = 250;

// Any thread; the first call starts the runtime and the clock thread. The outcome, success or
// the runtime's error text, is kept for the life of the process.
util::Status engine();

// The clock's tick count (advanced by one every 250 ms), for tests and diagnostics.
std::uint64_t epoch() noexcept;

class Instance;

// A compiled and checked module: immutable, shared, usable from any thread.
class Module {
 public:
  // Compiles the binary format; refuses a module that imports anything. Runs no module code.
  static util::Result<std::shared_ptr<const Module>> compile(std::span<const std::uint8_t> bytes);

  // Any thread, blocking: a running instance prepared for `max_block` frames (at least 1) at
  // `sample_rate`, its description read and its buffers checked, or the reason it could not
  // start ("instantiate: ...", "no memory export", "plugin ABI 2, this host runs ABI 1", ...).
  util::Result<std::unique_ptr<Instance>> instantiate(std::uint32_t max_block, float sample_rate) const;

  struct Impl;
  explicit Module(std::unique_ptr<Impl> impl);
  ~Module();

 private:
  std::unique_ptr<Impl> impl_;
};

// One running plugin. Used by one thread at a time (its owner serialises the calls; any thread
// may be the one). The calls below never throw and wait for nothing of ours; V8 allocates one
// small entry record at each outermost entry into the instance's isolate, so a block's calls
// share one entry through with_entry.
class Instance {
 public:
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const Desc& desc() const noexcept;
  std::uint32_t max_block() const noexcept;
  // Set by the first call that traps or runs out of time, or a buffer that no longer fits.
  bool failed() const noexcept;

  // Audio thread: processes min(left, right) frames in place in chunks of at most max_block;
  // the rest of the longer channel is left alone. A failed instance writes silence. Outputs
  // are cleaned: not finite becomes 0, the rest is clamped to -8..8.
  void process(std::span<float> left, std::span<float> right) noexcept;
  // tmb_set_param, tmb_midi and tmb_reset, each under a fresh time limit; nothing on a failed
  // instance.
  void set_param(std::uint32_t index, float value) noexcept;
  void midi(std::uint32_t offset, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;
  void reset() noexcept;
  // Runs `body(context)`, whose calls into this instance share one entry into the runtime:
  // the community host feeds a whole block (parameters, MIDI, audio) through one.
  void with_entry(void (*body)(void*), void* context) noexcept;

  struct Impl;
  explicit Instance(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sandbox
