/*
 * Splits a range into contiguous chunks, runs each on its own thread and passes on a failure once
 * all have joined.
 */
#include "engine/tonecast/scan/workers.h"

#include <algorithm>

#include "engine/util/cores.h"

namespace tonecast {

std::size_t worker_limit() noexcept {
  // A pinned process gets no more workers than its cores.
  const std::size_t c = util::usable_cores();
  return c == 0 ? 4 : std::min<std::size_t>(c, 8);
}

std::size_t run_chunks(std::size_t n, const std::function<void(std::size_t, std::size_t, std::size_t)>& body,
                       std::size_t limit) {
  const std::size_t cap = limit == 0 ? worker_limit() : limit;
  const std::size_t t = std::min(cap, std::max<std::size_t>(n, 1));
  // Rounded up: 10 items on 4 threads give 3, 3, 3 and 1. With 9 on 8, the last three ranges are
  // empty.
  const std::size_t chunk = std::max<std::size_t>((n + t - 1) / t, 1);
  std::vector<std::exception_ptr> failures(t);
  {
    std::vector<std::jthread> threads;
    threads.reserve(t);
    for (std::size_t w = 0; w < t; ++w) {
      const std::size_t a = std::min(n, w * chunk), b = std::min(n, w * chunk + chunk);
      threads.emplace_back([&, w, a, b] {
        try {
          body(w, a, b);
        } catch (...) {
          // An exception leaving a thread would end the process.
          failures[w] = std::current_exception();
        }
      });
    }
  }
  for (const auto& f : failures)
    if (f) std::rethrow_exception(f);
  return t;
}

}  // namespace tonecast
