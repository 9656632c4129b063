#pragma once
// Process utilities of the plugin host: running a helper with a time limit, finding what a
// process started, following the parent, and naming how a process ended.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::sys::unix {

struct RunReport {
  bool timed_out = false;
  std::optional<int> exit_code;  // a normal end
  std::optional<int> signal;     // ended by this signal
  std::string error;             // could not start
};

// Runs `argv` in a process group of its own and waits at most `limit`; on time-out the
// whole group is killed. Any thread; blocks.
RunReport spawn_with_timeout(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// Every process below `pid`, children first, from /proc.
std::vector<pid_t> descendants(pid_t pid);

// The file name of the program `pid` runs (from /proc: its executable, else its command
// name); empty when it cannot be read.
std::string program_name(pid_t pid);

// The helper ends when its parent does (the kernel's parent-death signal); also checks at
// once whether the parent is already gone.
void watch_parent();

// How a process ended, in words: "exited with code 3", "died with signal 11 (bad memory
// access)" (a word only for the signals a crash ends with), "ended".
std::string exit_text(int wait_status);
std::string signal_text(int sig);

// Ends the process at once, without exit handlers.
[[noreturn]] void exit_now(int code);

}  // namespace host::sys::unix
