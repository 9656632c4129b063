#pragma once
// The stop request of the job the calling thread runs (a render job of the control port).
// Long passes below the engine (the analysis passes, the measuring of an export) look at it
// block by block and end early; the job's runner then reports the job cancelled, never the
// partial result. Lock-free; any thread, the audio callback included (it never runs a job).

#include <atomic>

namespace util {

struct JobStop {
  std::atomic<bool> requested{false};
  // Set by the first stop_requested() that answered true: a pass ended early on it.
  std::atomic<bool> seen{false};
};

namespace detail {
inline thread_local JobStop* t_job_stop = nullptr;
}

// Makes `stop` the calling thread's job stop (none: the thread runs no job).
inline void set_job_stop(JobStop* stop) noexcept { detail::t_job_stop = stop; }

// True when the calling thread runs a job that was asked to stop; it then counts as seen.
inline bool stop_requested() noexcept {
  JobStop* stop = detail::t_job_stop;
  if (stop == nullptr || !stop->requested.load(std::memory_order_acquire)) return false;
  stop->seen.store(true, std::memory_order_release);
  return true;
}

}  // namespace util
