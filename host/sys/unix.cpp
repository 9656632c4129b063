/*
 * Runs a helper process under a time limit and cleans up what it started, with smaller tools for a
 * process that must follow its parent or end at once on a fatal signal. spawn_with_timeout polls
 * the child and calls descendants each round, which walks a parent table read from /proc and names
 * the processes through process_name. The list of descendants grows over the whole run, so
 * processes can still be found and killed after their parent has ended. The exit_text functions
 * put an ending into words.
 */
#include "host/sys/unix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "engine/util/ascii.h"
#include "engine/util/errno_text.h"
#include "engine/util/utf8.h"

extern char** environ;

namespace host::sys::unix {
namespace {

constexpr int k_max_walk = 64;       // processes examined per listing, the root included
constexpr int k_max_children = 256;  // children read of each

// The parent of every process, from /proc/<pid>/stat (the field after the command's ")").
std::vector<std::pair<pid_t, pid_t>> parents() {
  std::vector<std::pair<pid_t, pid_t>> out;
  DIR* d = opendir("/proc");
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    const long p = std::strtol(e->d_name, &end, 10);
    // Entries of /proc that are not wholly a number, such as "self", are not processes.
    if (end == e->d_name || *end != '\0') continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    // A command name may hold spaces and parentheses, so the last ")" is the one that ends it: "12
    // (a) b) S 7" leaves " S 7", state S and parent 7. A process that ended meanwhile gives an
    // empty line and is passed over.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    out.emplace_back(static_cast<pid_t>(p), static_cast<pid_t>(ppid));
  }
  closedir(d);
  return out;
}

void sleep_ms(int ms) {
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time still to wait back into left, so a signal does not shorten the
  // pause.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Runs as a signal handler, where _exit may be called but exit may not. SIGSEGV, 11, gives status
// 139.
void crash_exit(int sig) { _exit(128 + sig); }

}  // namespace

util::Result<RunReport> spawn_with_timeout(const std::string& program, const std::vector<std::string>& args,
                                           std::chrono::nanoseconds limit) {
  // The array only points into program and args, which outlive the call, and it must end with a
  // null pointer.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child leader of a new group whose id is its pid, so kill(-pid) below reaches
  // the group without touching the host.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so errno is not read.
  if (rc != 0) return util::fail("could not start " + program + ": " + util::os_error_text(rc));

  RunReport report;
  std::vector<Descendant> seen;
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + limit;
  int status = 0;
  bool ended = false;
  for (;;) {
    if (Clock::now() >= deadline) break;
    // Listed before waitpid, because once the child has ended its own children get another parent
    // and can no longer be found from pid.
    descendants(seen, pid);
    if (!report.activation) {
      for (const Descendant& d : seen) {
        if (util::ascii_lower(d.name).find("activation") == std::string::npos) continue;
        report.activation = true;
        // The minimum means the limit can only shrink: with 20 s allowed, a sighting at 5 s ends
        // the run at 7 s, and one at 19 s leaves it at 20 s.
        deadline = std::min(deadline, Clock::now() + std::chrono::seconds(2));
        break;
      }
    }
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      ended = true;
      break;
    }
    if (done < 0 && errno != EINTR) break;  // the query failed: as a time-out
    sleep_ms(20);
  }
  if (ended) {
    if (WIFEXITED(status)) {
      report.end = RunReport::End::Exited;
      report.code = static_cast<std::uint8_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      report.end = RunReport::End::Signalled;
      report.signal = WTERMSIG(status);
    }
    kill(-pid, SIGKILL);
  } else {
    // One last listing while the child still lives; after the kill its children would no longer be
    // below it.
    descendants(seen, pid);
    kill(pid, SIGKILL);
    // Collects the killed child so that it does not stay behind as a zombie; a wait broken by a
    // signal is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    kill(-pid, SIGKILL);
    report.end = RunReport::End::TimedOut;
  }
  // What it started and left behind, unless the id now belongs to another program.
  for (const Descendant& d : seen) {
    // The group kill misses a descendant that moved to a group of its own, so each is also killed
    // by id. One whose name was never read is left alone, as it cannot be matched.
    const std::optional<std::string> now = process_name(d.pid);
    if (now && !now->empty() && *now == d.name) kill(d.pid, SIGKILL);
  }
  std::string last;
  for (const Descendant& d : seen) {
    // Compares only with the last name added: a, a, b, a becomes "a, b, a".
    if (d.name.empty() || d.name == last) continue;
    if (!report.launched.empty()) report.launched += ", ";
    report.launched += d.name;
    last = d.name;
  }
  return report;
}

std::optional<std::string> process_name(pid_t pid) {
  std::error_code ec;
  const std::filesystem::path exe =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  // A program file replaced while it runs reads " (deleted)" after its path.
  std::string path = exe.string();
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted)) path.erase(path.size() - deleted.size());
  path = util::mended_utf8(path);
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Entries are updated or added, never removed, so a caller can pass the same list again and again.
// One call works from a single reading of the parent table.
void descendants(std::vector<Descendant>& list, pid_t root) {
  const std::vector<std::pair<pid_t, pid_t>> all = parents();
  std::vector<pid_t> stack{root};
  // The cap also ends the walk should the table, read while processes come and go, contain a loop.
  for (int pass = 0; pass < k_max_walk && !stack.empty(); ++pass) {
    const pid_t at = stack.back();
    stack.pop_back();
    int read = 0;
    for (const auto& [child, parent] : all) {
      if (parent != at) continue;
      if (++read > k_max_children) break;
      // A child seen between its fork and its exec still runs its parent's program: a known
      // entry takes the name its process runs now (it is still below the root, so the same
      // process).
      std::string name = process_name(child).value_or(std::string());
      auto known =
          std::find_if(list.begin(), list.end(), [id = child](const Descendant& d) { return d.pid == id; });
      if (known == list.end()) {
        list.push_back(Descendant{child, std::move(name)});
      } else if (!name.empty()) {
        known->name = std::move(name);
      }
      // Known processes are walked again too, since they may have started new children since the
      // last call.
      stack.push_back(child);
    }
  }
}

void watch_parent() {
  // When the parent ends, the system gives this process another parent, so a changed id is the
  // sign that it has gone.
  const pid_t parent = getppid();
  try {
    std::thread([parent] {
      for (;;) {
        sleep_ms(400);
        if (getppid() != parent) exit_now(0);
      }
    }).detach();
  } catch (const std::system_error&) {
    // Only the plugin helper watches its parent, and it words its start-up lines so.
    std::fputs("tembrix plugin helper: could not start the parent watch\n", stderr);
    // Without the watch the helper could outlive its host, so it does not go on.
    std::abort();
  }
}

void install_crash_exit() {
  static char* stack = new char[65536];  // never freed
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = 65536;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = &crash_exit;
  sigemptyset(&sa.sa_mask);
  // A handler cannot run on a stack that has overflowed, so it is given the separate one
  // registered above for the calling thread.
  sa.sa_flags = SA_ONSTACK;
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE, SIGTRAP, SIGSYS}) sigaction(sig, &sa, nullptr);
}

std::string exit_text(std::optional<int> signal, std::optional<int> code) {
  if (signal) return signal_text(*signal);
  if (code) return "exited with code " + std::to_string(*code);
  return "ended";
}

// For a child that called exit(3), Linux gives wait status 768, which reads as "exited with code
// 3".
std::string exit_text(int wait_status) {
  if (WIFEXITED(wait_status)) return exit_text(std::nullopt, WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return exit_text(WTERMSIG(wait_status), std::nullopt);
  return exit_text(std::nullopt, std::nullopt);
}

std::string signal_text(int sig) {
  // The signals a crashing plugin ends with get a word; others are their number alone.
  static constexpr std::pair<int, const char*> k_words[] = {
      {SIGILL, "illegal instruction"}, {SIGTRAP, "trap"},   {SIGABRT, "abort"},
      {SIGFPE, "arithmetic error"},    {SIGKILL, "killed"}, {SIGBUS, "bus error"},
      {SIGSEGV, "bad memory access"},
  };
  // Signal 9 gives "died with signal 9 (killed)"; signal 15 has no word and stays "died with
  // signal 15".
  std::string text = "died with signal " + std::to_string(sig);
  for (const auto& [number, word] : k_words)
    if (number == sig) text += std::string(" (") + word + ")";
  return text;
}

void exit_now(int code) { _exit(code); }

}  // namespace host::sys::unix
