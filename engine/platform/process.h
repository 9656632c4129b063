#pragma once
// Whether another process still runs, and what a small tool prints. Plain blocking calls, safe
// from any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// True while a process with this id exists (also one owned by another user). 0 is never alive.
bool pid_alive(std::uint32_t pid);

// The id of a process that has surely ended: a child that was started, finished and reaped.
// For tests of crash recovery.
std::uint32_t ended_pid();

// Runs `tool` (a full path, no shell) with the single argument `arg`, waits for it, and gives
// what it printed on standard output as UTF-8 (invalid bytes replaced), white space removed at
// both ends. None when it cannot be started or printed nothing; its exit status is not read.
std::optional<std::string> tool_output(const char* tool, const char* arg);

}  // namespace platform
