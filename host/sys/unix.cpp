#include "host/sys/unix.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace host::sys::unix {

RunReport spawn_with_timeout(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  RunReport report;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    report.error = std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")";
    return report;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (auto pause = std::chrono::milliseconds(1);;
       pause = std::min(pause * 2, std::chrono::milliseconds(20))) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      report.error = std::strerror(errno);
      return report;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      report.timed_out = true;
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return report;
    }
    std::this_thread::sleep_for(pause);
  }
  // Whatever the helper started dies with it.
  kill(-pid, SIGKILL);
  if (WIFEXITED(status)) report.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) report.signal = WTERMSIG(status);
  return report;
}

std::string program_name(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink(proc + "/exe", ec);
  if (!ec && !exe.empty()) return exe.filename().string();
  std::ifstream comm(proc + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::vector<pid_t> descendants(pid_t pid) {
  // Parent of every process, from /proc/<pid>/stat (the field after the command's ")").
  std::vector<std::pair<pid_t, pid_t>> parents;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      char* end = nullptr;
      const long p = std::strtol(e->d_name, &end, 10);
      if (end == e->d_name || *end != '\0') continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 1));
      char state = 0;
      long ppid = 0;
      rest >> state >> ppid;
      parents.emplace_back(static_cast<pid_t>(p), static_cast<pid_t>(ppid));
    }
    closedir(d);
  }
  std::vector<pid_t> out;
  std::vector<pid_t> todo{pid};
  while (!todo.empty()) {
    const pid_t parent = todo.back();
    todo.pop_back();
    for (const auto& [child, ppid] : parents) {
      if (ppid == parent) {
        out.push_back(child);
        todo.push_back(child);
      }
    }
  }
  return out;
}

void watch_parent() {
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) exit_now(0);
}

std::string exit_text(int wait_status) {
  if (WIFEXITED(wait_status)) return "exited with code " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return signal_text(WTERMSIG(wait_status));
  return "ended";
}

std::string signal_text(int sig) {
  // The signals a crashing plugin ends with get a word; others are their number alone.
  static constexpr std::pair<int, const char*> k_words[] = {
      {SIGILL, "illegal instruction"}, {SIGTRAP, "trap"},   {SIGABRT, "abort"},
      {SIGFPE, "arithmetic error"},    {SIGKILL, "killed"}, {SIGBUS, "bus error"},
      {SIGSEGV, "bad memory access"},
  };
  std::string text = "died with signal " + std::to_string(sig);
  for (const auto& [number, word] : k_words)
    if (number == sig) text += std::string(" (") + word + ")";
  return text;
}

void exit_now(int code) { _exit(code); }

}  // namespace host::sys::unix
