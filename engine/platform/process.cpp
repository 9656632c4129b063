#include "engine/platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <initializer_list>

extern char** environ;

namespace platform {

bool pid_alive(std::uint32_t pid) {
  // Ids beyond pid_t's range would turn negative, and kill() takes a negative id for a whole
  // process group (-1: every process we may signal).
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  if (kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;  // exists, but belongs to someone we may not signal
}

std::uint32_t ended_pid() {
  for (const char* tool : {"/usr/bin/true", "/bin/true"}) {
    char* argv[] = {const_cast<char*>(tool), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, tool, nullptr, nullptr, argv, environ) != 0) continue;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return static_cast<std::uint32_t>(pid);
  }
  // Above the kernel's largest process id (at most 2^22), so it names no process. Init's id 1
  // would be the wrong answer: it is always alive.
  return static_cast<std::uint32_t>(INT_MAX);
}

}  // namespace platform
