#pragma once
// Runs independent jobs on a few short-lived threads: the calling thread and at most one
// helper per further core it may use. For bursts of file and buffer work off the audio thread, where a
// standing pool would sit idle between them. Blocks until every job has run.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/util/cores.h"

namespace util {

// Calls job(i) once for every i below `count`, at most `threads` at a time (0: one per
// core of the process's affinity). Jobs must not throw. When a helper thread cannot be started, fewer run.
template <class Job>
void parallel_for(std::size_t count, Job&& job, std::size_t threads = 0) {
  if (count == 0) return;
  const std::size_t cores = usable_cores();
  const std::size_t limit = threads != 0 ? threads : (cores == 0 ? 2 : cores);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min(limit, count) - 1;
  helpers.reserve(wanted);
  for (std::size_t h = 0; h < wanted; ++h) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
}

}  // namespace util
