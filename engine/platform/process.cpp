#include "engine/platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <initializer_list>

#include "engine/util/ascii.h"
#include "engine/util/utf8.h"

extern char** environ;

namespace platform {

bool pid_alive(std::uint32_t pid) {
  // Ids beyond pid_t's range would turn negative, and kill() takes a negative id for a whole
  // process group (-1: every process we may signal).
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  // Only a process this user may signal counts: the sessions asked about are this user's own,
  // so an id now held by someone else's process names one of ours that has ended.
  return kill(static_cast<pid_t>(pid), 0) == 0;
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
  // would be the wrong answer: root may signal it, so to root it is alive.
  return static_cast<std::uint32_t>(INT_MAX);
}

ToolRun run_tool(char* const argv[], bool search_path) {
  ToolRun run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    run.error = errno;
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int rc = search_path ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ)
                             : posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    run.error = rc;
    return run;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      run.printed.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

std::optional<std::string> tool_output(const char* tool, const char* arg) {
  char* argv[] = {const_cast<char*>(tool), const_cast<char*>(arg), nullptr};
  const ToolRun run = run_tool(argv, false);
  if (run.error != 0) return std::nullopt;
  std::string printed(util::trim_ascii(util::mended_utf8(run.printed)));
  if (printed.empty()) return std::nullopt;
  return printed;
}

}  // namespace platform
