#pragma once
// Scoped worker threads over a range of items: every worker borrows the caller's data, all are
// joined before the call returns, and the first worker's failure is rethrown to the caller.

#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace tonecast {

// The processors this process may use, capped at 8; 4 when the system does not say.
std::size_t worker_limit() noexcept;

// Runs body(worker, first, end) for T = min(limit, max(n, 1)) contiguous chunks of
// ceil(n / T) items, worker 0 holding the first chunk; returns T.
std::size_t run_chunks(std::size_t n, const std::function<void(std::size_t, std::size_t, std::size_t)>& body,
                       std::size_t limit = 0);

}  // namespace tonecast
