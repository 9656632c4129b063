#pragma once
// The usage state: one process-wide record behind one mutex, made with its defaults on first
// use. It holds what the run flags of the first frame decide (a screenshot run, whether usage
// events may be queued) and the audio-problem text with its override flag: while the override
// is set, the no-sound banner shows that text instead of the engine's device state. Any thread.

#include <mutex>
#include <optional>
#include <string>

namespace app::app {

struct UsageRunState {
  std::optional<std::string> audio_problem;
  bool audio_override = false;
  bool screenshot_run = false;
  bool run_flags_set = false;   // the first frame's run flags are recorded
  bool events_allowed = false;  // usage events recorded before the sharing choice may wait for it
};

// The state's lock; hold it while reading or writing the record (no waiting while held).
std::unique_lock<std::mutex> lock_usage_state();
// The record; `held` is the lock of lock_usage_state.
UsageRunState& usage_state(const std::unique_lock<std::mutex>& held);

// The audio-problem text while the override is set, else none.
std::optional<std::string> audio_problem_override();
bool audio_override_active();
bool is_screenshot_run();
bool run_flags_set();
// Records the run flags of the first frame, with the audio-problem override off; the usage
// record keeps early events only when `events_allowed` and not a screenshot run.
void record_run_flags(bool screenshot, bool events_allowed);

}  // namespace app::app
