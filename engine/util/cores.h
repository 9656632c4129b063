#pragma once
// How many processors this process may run on: the ones its CPU affinity allows (a process
// pinned to four cores gets four), not every core of the machine. Worker pools are sized from
// it, so a pinned or container-limited run never puts more busy threads on its cores than
// they can carry.

#include <sched.h>

#include <cstddef>
#include <thread>

namespace util {

// The processors in this process's affinity mask; the machine's count when the system does not
// say; 0 when neither is known. Any thread.
inline std::size_t usable_cores() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::thread::hardware_concurrency();
}

}  // namespace util
