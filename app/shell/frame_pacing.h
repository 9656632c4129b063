#pragma once
// When the frame loop draws its next frame: the timed wake-ups asked for from any thread, and
// the input edges that need a frame of their own. The loop waits for the earliest wake-up and,
// after drawing, drops only those that have come due, so one asked for later (the first update
// check's, asked before the loop starts) survives every frame drawn before it.

#include <algorithm>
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

// Keys pressed and released within one wait. The toolkit sees a key only as it stands at the
// frame (it keeps a mouse press for its frame, but not a key's), so a quick tap that came
// while the loop slept or drew would never be down: Return, Escape or a shortcut lost. A press
// is kept down for the frame after it, and let go in the next one unless the key is held.
class KeyTaps {
 public:
  static constexpr std::size_t k_keys = InputEdges::k_keys;

  // Main thread, from the key event: `key` went down.
  void pressed(int key) noexcept;
  // Main thread, before the toolkit's frame: puts this wait's taps into `down` (the toolkit's
  // key states); `held(key)` says whether a key is down now.
  template <class Held>
  void apply(bool* down, std::size_t count, Held held) noexcept {
    for (std::size_t k = 0; k < std::min(count, k_keys); ++k) {
      if (kept_[k]) {
        kept_[k] = false;
        if (!held(static_cast<int>(k))) down[k] = false;
      }
      if (pressed_[k]) {
        pressed_[k] = false;
        if (!down[k]) kept_[k] = true;
        down[k] = true;
      }
    }
  }

 private:
  std::array<bool, k_keys> pressed_{};
  std::array<bool, k_keys> kept_{};
};

// The mouse buttons' presses and releases, one change a frame. The toolkit's backend sees a
// button as it stands at the frame (a press is kept for its frame), so when a frame comes late
// the release and the next press of a double-click arrive within one wait and the button reads
// held throughout: the second click is lost. Each change is shown in a frame of its own, in
// order; every change shown asks for the next frame at once (`InputEdges`).
class ButtonTaps {
 public:
  static constexpr std::size_t k_buttons = InputEdges::k_buttons;

  // Main thread, from the button event: `button` went down (or up).
  void changed(int button, bool down) noexcept;
  // Main thread, after the toolkit backend's frame update: the button states to show in this
  // frame, written over `down`.
  void apply(bool* down, std::size_t count) noexcept;

 private:
  // Changes not shown yet; past the last slot, the last press and release of a burst merge.
  static constexpr std::size_t k_queued = 8;
  struct Button {
    bool shown = false;
    std::array<bool, k_queued> queue{};
    std::size_t queued = 0;
  };
  std::array<Button, k_buttons> buttons_{};
};

}  // namespace app::shell
