#include "engine/tonecast/capture/workers.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace tonecast::capture {

std::size_t worker_count(std::size_t jobs) noexcept {
  const unsigned hw = std::thread::hardware_concurrency();
  const std::size_t n = hw == 0 ? 4 : std::min<std::size_t>(hw, 8);
  return std::max<std::size_t>(1, std::min(n, jobs));
}

void run_workers(std::size_t workers, const std::function<void(std::size_t)>& fn) {
  std::vector<std::jthread> threads;
  threads.reserve(workers > 0 ? workers - 1 : 0);
  // A thread the system refuses leaves its share to the others: every caller claims its work
  // from a shared counter, so fewer threads only take longer.
  for (std::size_t w = 1; w < workers; ++w) {
    try {
      threads.emplace_back([&fn, w] { fn(w); });
    } catch (const std::system_error&) {
      break;
    }
  }
  fn(0);
}

}  // namespace tonecast::capture
