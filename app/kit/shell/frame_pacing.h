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
#include <optional>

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

  // Main thread, from the key event: `key` went down with the modifiers `mods` held (the
  // window system's bits).
  void pressed(int key, int mods = 0) noexcept;
  // The modifiers held at the presses the last `apply` put down: a Ctrl+Z whose keys all came
  // and went within one wait is Z with Ctrl in its frame, not Z alone.
  int modifiers() const noexcept { return shown_mods_; }
  // Main thread, before the toolkit's frame: puts this wait's taps into `down` (the toolkit's
  // key states); `held(key)` says whether a key is down now.
  template <class Held>
  void apply(bool* down, std::size_t count, Held held) noexcept {
    shown_mods_ = 0;
    for (std::size_t k = 0; k < std::min(count, k_keys); ++k) {
      if (kept_[k]) {
        kept_[k] = false;
        if (!held(static_cast<int>(k))) down[k] = false;
      }
      if (pressed_[k]) {
        pressed_[k] = false;
        if (!down[k]) kept_[k] = true;
        down[k] = true;
        shown_mods_ |= mods_[k];
      }
    }
  }

 private:
  std::array<bool, k_keys> pressed_{};
  std::array<bool, k_keys> kept_{};
  std::array<int, k_keys> mods_{};
  int shown_mods_ = 0;
};

// The mouse buttons' presses and releases, one change a frame. The toolkit's backend sees a
// button as it stands at the frame (a press is kept for its frame), so when a frame comes late
// the release and the next press of a double-click arrive within one wait and the button reads
// held throughout: the second click is lost. Each change is shown in a frame of its own, in
// order; every change shown asks for the next frame at once (`InputEdges`).
//
// Each change keeps where the pointer was and when it came, because the frame that shows it
// may come later: the press of a drag is shown where it went down, not where the pointer has
// moved to since, and a double-click is one by the time between its presses, not between the
// frames that show them (a busy machine's frames can be further apart than a double-click).
class ButtonTaps {
 public:
  static constexpr std::size_t k_buttons = InputEdges::k_buttons;

  // What a frame shows of a press: where, and whether it is a double-click's second press.
  struct Press {
    float x = 0;
    float y = 0;
    bool second = false;
  };

  // Main thread, from the button event: `button` went down (or up) at (x, y), `time` seconds.
  void changed(int button, bool down, float x = 0, float y = 0, double time = 0) noexcept;
  // Main thread, after the toolkit backend's frame update: the button states to show in this
  // frame, written over `down`. A press within `double_time` seconds and `double_distance`
  // points of the one before (not itself a second press) is a second press.
  void apply(bool* down, std::size_t count, double double_time = 0.3, float double_distance = 6) noexcept;
  // Where the newest change the last `apply` showed happened, if it showed any.
  bool moved_to(float& x, float& y) const noexcept;
  // The press of `button` the last `apply` showed, if it showed one.
  std::optional<Press> press(std::size_t button) const noexcept {
    return button < k_buttons ? buttons_[button].press : std::nullopt;
  }

 private:
  // Changes not shown yet; past the last slot, the last press and release of a burst merge.
  static constexpr std::size_t k_queued = 8;
  struct Change {
    bool down = false;
    float x = 0;
    float y = 0;
    double time = 0;
  };
  struct Button {
    bool shown = false;
    std::array<Change, k_queued> queue{};
    std::size_t queued = 0;
    double last_press = -1e9;  // when and where the press shown last came
    float last_x = 0;
    float last_y = 0;
    bool last_second = false;    // it was a double-click's second press
    std::optional<Press> press;  // shown by the last apply
  };
  std::array<Button, k_buttons> buttons_{};
  bool moved_ = false;
  float x_ = 0;
  float y_ = 0;
};

}  // namespace app::shell
