/*
 * Keeps the run's flags in a function-local static that is reached only by presenting a lock, so
 * the readers here take the mutex, copy out one answer and let go.
 */
#include "app/kit/app/usage_state.h"

#include "engine/usage/usage_state.h"

namespace app::app {

namespace {

std::mutex& usage_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::unique_lock<std::mutex> lock_usage_state() { return std::unique_lock<std::mutex>(usage_mutex()); }

// The argument is not read; it makes callers show a lock, which must come from lock_usage_state
// and be held for as long as the reference is used.
UsageRunState& usage_state(const std::unique_lock<std::mutex>&) {
  // Process-wide: the run's flags, read from any thread (the audio watch, the usage record).
  static UsageRunState state;
  return state;
}

std::optional<std::string> audio_problem_override() {
  const auto held = lock_usage_state();
  const UsageRunState& s = usage_state(held);
  return s.audio_override ? s.audio_problem : std::nullopt;
}

bool audio_override_active() {
  const auto held = lock_usage_state();
  return usage_state(held).audio_override;
}

bool is_screenshot_run() {
  const auto held = lock_usage_state();
  return usage_state(held).screenshot_run;
}

bool run_flags_set() {
  const auto held = lock_usage_state();
  return usage_state(held).run_flags_set;
}

void record_run_flags(bool screenshot, bool events_allowed) {
  {
    const auto held = lock_usage_state();
    UsageRunState& state = usage_state(held);
    state.run_flags_set = true;
    state.screenshot_run = screenshot;
    state.audio_override = false;
    state.events_allowed = events_allowed;
  }
  // Runs after the block has released the mutex. A screenshot run turns buffering off even when
  // events are allowed.
  usage::set_buffering(events_allowed && !screenshot);
}

}  // namespace app::app
