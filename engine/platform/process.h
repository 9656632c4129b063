#pragma once
// Whether another process still runs, and what a small tool prints. Plain blocking calls, safe
// from any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// True while a process with this id exists that this user may signal (one owned by another
// user counts as not alive). 0 is never alive.
bool pid_alive(std::uint32_t pid);

// The id of a process that has surely ended: a child that was started, finished and reaped.
// For tests of crash recovery.
std::uint32_t ended_pid();

// What a tool run by `run_tool` did: the error number of a start that failed (0 when it ran),
// its wait status and what it printed on standard output.
struct ToolRun {
  int error = 0;
  int status = 0;
  std::string printed;
};

// Runs `argv[0]` (no shell; looked up on PATH when `search_path`) with `argv`, a list ending in
// null, reads its standard output to the end and waits for it.
ToolRun run_tool(char* const argv[], bool search_path);

// Runs `tool` (a full path, no shell) with the single argument `arg`, waits for it, and gives
// what it printed on standard output as UTF-8 (invalid bytes replaced), white space removed at
// both ends. None when it cannot be started or printed nothing; its exit status is not read.
std::optional<std::string> tool_output(const char* tool, const char* arg);

}  // namespace platform
