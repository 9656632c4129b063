#pragma once
// Process utilities of the plugin host: running a helper with a time limit while watching what
// it starts, listing a process's descendants, following the parent, ending at once, and naming
// how a process ended.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace host::sys::unix {

// How a run of `spawn_with_timeout` went.
struct RunReport {
  enum class End { Exited, Signalled, TimedOut };
  // The names of the descendants seen while it ran, in discovery order, a name equal to the one
  // before it dropped, joined by ", "; empty when it started nothing.
  std::string launched;
  End end = End::Exited;
  int signal = 0;                    // Signalled only
  std::optional<std::uint8_t> code;  // Exited only
  // A descendant whose name, lower-cased, holds "activation" was seen; the limit was then cut
  // to 2 s from that moment.
  bool activation = false;
};

// Runs `program` with `args` in a process group of its own, standard input, output and error on
// the null device, for at most `limit`; polls every 20 ms, watching its descendants. On the end
// (its own or the time-out's) the group is killed, and every descendant seen that still runs
// the same program. "could not start <program>: <system error>" when it cannot start. Any
// thread; blocks.
util::Result<RunReport> spawn_with_timeout(const std::string& program, const std::vector<std::string>& args,
                                           std::chrono::nanoseconds limit);

// One process below another: its id and its program's file name (empty when unreadable).
struct Descendant {
  pid_t pid = 0;
  std::string name;
};

// Appends the processes below `root` that `list` does not hold yet, depth first; at most 64
// processes are examined and at most 256 children of each read.
void descendants(std::vector<Descendant>& list, pid_t root);

// The file name of the program `pid` runs; none when it cannot be read.
std::optional<std::string> process_name(pid_t pid);

// The helper ends with status 0 once its parent has gone: a thread polls the parent's id every
// 400 ms.
void watch_parent();

// Fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE, SIGTRAP, SIGSYS) end the process at
// once with status 128 + the signal, on a 64 KiB stack of their own.
void install_crash_exit();

// How a process ended, in words: "exited with code 3", "died with signal 11 (bad memory
// access)" (a word only for the signals a crash ends with), "ended".
std::string exit_text(std::optional<int> signal, std::optional<int> code);
// The same from a wait status.
std::string exit_text(int wait_status);
std::string signal_text(int sig);

// Ends the process at once, without exit handlers.
[[noreturn]] void exit_now(int code);

}  // namespace host::sys::unix
