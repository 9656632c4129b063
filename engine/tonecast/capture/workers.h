#pragma once
// The bounded pool the capture's fitting and training spread over: scoped threads, joined
// before the caller goes on. Called from the capture's own thread, never the audio thread.

#include <cstddef>
#include <functional>

namespace tonecast::capture {

// Online processors, at most 8; 4 when unknown; never more than `jobs` (at least 1).
std::size_t worker_count(std::size_t jobs) noexcept;

// Runs fn(worker index) on up to `workers` threads (the calling thread is the first) and
// joins them. Work must be claimed from a shared counter: a thread may be missing.
void run_workers(std::size_t workers, const std::function<void(std::size_t)>& fn);

}  // namespace tonecast::capture
