/*
 * Keeps the state that decides when a frame is due and which input it shows. Wake-ups sit unsorted
 * in a fixed array under a mutex, so asking never allocates. Button changes are queued as events
 * arrive and each frame's apply takes at most one per button, overwriting the toolkit's states;
 * the position and press it leaves behind hold until the next apply.
 */
#include "app/kit/shell/frame_pacing.h"

#include <algorithm>

namespace app::shell {

namespace {

constexpr std::int64_t k_merge_ns = 1'000'000;

}  // namespace

void WakeSchedule::ask(std::int64_t at) noexcept {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < count_; ++i) {
    // Both differences are tested because either time may be the earlier: 5.0 ms and 5.9 ms merge
    // into 5.0, while 6.0 ms takes its own slot.
    if (at_[i] - at < k_merge_ns && at - at_[i] < k_merge_ns) {
      at_[i] = std::min(at_[i], at);
      return;
    }
  }
  if (count_ < k_slots) {
    at_[count_++] = at;
    return;
  }
  // Full (never in practice: frames take their due wake-ups every few milliseconds): the
  // nearest kept one moves to the earlier of the two, so no frame comes later than asked.
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < count_; ++i) {
    const auto distance = [at](std::int64_t t) { return t > at ? t - at : at - t; };
    if (distance(at_[i]) < distance(at_[nearest])) nearest = i;
  }
  at_[nearest] = std::min(at_[nearest], at);
}

std::int64_t WakeSchedule::next() const noexcept {
  std::lock_guard lock(mutex_);
  std::int64_t earliest = k_never;
  for (std::size_t i = 0; i < count_; ++i) earliest = std::min(earliest, at_[i]);
  return earliest;
}

void WakeSchedule::take_due(std::int64_t now) noexcept {
  std::lock_guard lock(mutex_);
  std::size_t kept = 0;
  // Compacts in place; kept never passes i, so no unread entry is overwritten.
  for (std::size_t i = 0; i < count_; ++i)
    if (at_[i] > now) at_[kept++] = at_[i];
  count_ = kept;
}

bool InputEdges::changed(const bool* buttons, std::size_t button_count, const bool* keys,
                         std::size_t key_count) noexcept {
  bool any = false;
  const auto follow = [&any](const bool* now, std::size_t n, bool* kept, std::size_t room) {
    for (std::size_t i = 0; i < std::min(n, room); ++i) {
      // No early exit on the first difference: every state must be stored, or an old edge would be
      // reported again next frame.
      any = any || now[i] != kept[i];
      kept[i] = now[i];
    }
  };
  follow(buttons, button_count, buttons_.data(), buttons_.size());
  follow(keys, key_count, keys_.data(), keys_.size());
  return any;
}

void KeyTaps::pressed(int key, int mods) noexcept {
  if (key < 0 || static_cast<std::size_t>(key) >= k_keys) return;
  pressed_[static_cast<std::size_t>(key)] = true;
  mods_[static_cast<std::size_t>(key)] = mods;
}

void ButtonTaps::changed(int button, bool down, float x, float y, double time) noexcept {
  if (button < 0 || static_cast<std::size_t>(button) >= k_buttons) return;
  Button& b = buttons_[static_cast<std::size_t>(button)];
  // Compared with the state the queue ends in, not the one on screen, so repeats are dropped and
  // queued changes strictly alternate.
  const bool last = b.queued > 0 ? b.queue[b.queued - 1].down : b.shown;
  if (down == last) return;
  if (b.queued < k_queued) {
    b.queue[b.queued++] = Change{down, x, y, time};
  } else {
    --b.queued;  // the changes alternate: the one before the last is `down` already
  }
}

void ButtonTaps::apply(bool* down, std::size_t count, double double_time, float double_distance) noexcept {
  moved_ = false;
  for (std::size_t i = 0; i < std::min(count, k_buttons); ++i) {
    Button& b = buttons_[i];
    b.press.reset();
    if (b.queued > 0) {
      const Change c = b.queue[0];
      b.shown = c.down;
      std::copy(b.queue.begin() + 1, b.queue.begin() + static_cast<std::ptrdiff_t>(b.queued),
                b.queue.begin());
      --b.queued;
      moved_ = true;
      x_ = c.x;
      y_ = c.y;
      if (c.down) {
        const float dx = c.x - b.last_x, dy = c.y - b.last_y;
        // A second press cannot start another pair: presses at 0.0, 0.2 and 0.4 s on one spot
        // count as first, second, first.
        const bool second = !b.last_second && c.time - b.last_press < double_time &&
                            dx * dx + dy * dy < double_distance * double_distance;
        b.press = Press{c.x, c.y, second};
        b.last_press = c.time;
        b.last_x = c.x;
        b.last_y = c.y;
        b.last_second = second;
      }
    }
    // Written even without a change, so a button stays as last shown while later changes wait.
    down[i] = b.shown;
  }
}

bool ButtonTaps::moved_to(float& x, float& y) const noexcept {
  if (!moved_) return false;
  x = x_;
  y = y_;
  return true;
}

}  // namespace app::shell
