#pragma once
// When the frame loop draws its next frame: the timed wake-ups asked for from any thread, and
// the input edges that need a frame of their own. The loop waits for the earliest wake-up and,
// after drawing, drops only those that have come due, so one asked for later (the first update
// check's, asked before the loop starts) survives every frame drawn before it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>

namespace app::shell {

class WakeSchedule {
 public:
  static constexpr std::int64_t k_never = std::numeric_limits<std::int64_t>::max();

  // Any thread. A frame at `at` (steady clock, ns). Requests within a millisecond of one
  // already kept become the earlier of the two.
  void ask(std::int64_t at) noexcept;
  // Any thread. The earliest wake-up kept, or k_never.
  std::int64_t next() const noexcept;
  // Main thread, after the wait: drops every wake-up at or before `now`.
  void take_due(std::int64_t now) noexcept;

 private:
  static constexpr std::size_t k_slots = 32;
  mutable std::mutex mutex_;
  std::array<std::int64_t, k_slots> at_{};
  std::size_t count_ = 0;
};

// The mouse buttons and keys as the toolkit saw them in a frame. A press or a release in a
// frame asks for the next frame at once: the toolkit reports a click on the frame after its
// release, and a press and release that came within one wait reach it as a press in one frame
// and a release only in the next, which an idle window would otherwise never draw.
class InputEdges {
 public:
  static constexpr std::size_t k_buttons = 5;
  static constexpr std::size_t k_keys = 512;

  // Main thread, after a frame's update: whether any button or key changed since the last
  // frame (the states are kept for the next call).
  bool changed(const bool* buttons, std::size_t button_count, const bool* keys,
               std::size_t key_count) noexcept;

 private:
  std::array<bool, k_buttons> buttons_{};
  std::array<bool, k_keys> keys_{};
};

}  // namespace app::shell
