#pragma once
// Whether another process still runs. Plain blocking calls, safe from any thread.

#include <cstdint>

namespace platform {

// True while a process with this id exists (also one owned by another user). 0 is never alive.
bool pid_alive(std::uint32_t pid);

// The id of a process that has surely ended: a child that was started, finished and reaped.
// For tests of crash recovery.
std::uint32_t ended_pid();

}  // namespace platform
