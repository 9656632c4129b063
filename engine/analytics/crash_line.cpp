/*
 * Writes a crash entry in two stages. `prepare_crash` runs in normal code and does everything that
 * allocates; at the fault `append_crash_line` takes the shared line buffer, has `crash_line_into`
 * merge the crash's fields into the prepared ones, and appends the result with plain system calls.
 * An entry that does not fit, or whose turn at the buffer does not come, is dropped whole.
 */
#include "engine/analytics/crash_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/analytics/event.h"

namespace analytics::detail {

PreparedCrash prepare_crash(const std::string& dir, const std::string& install_id,
                            const std::string& version) {
  PreparedCrash p;
  p.install_id = install_id;
  p.dir = dir;
  p.crash_file = dir + "/crash.jsonl";
  nlohmann::json common = nlohmann::json::object();
  add_common_props(common, install_id, version);
  // The default json object iterates in key order, which is the order the merge in
  // `crash_line_into` relies on. Keys and values are dumped here because dumping allocates.
  for (const auto& [key, value] : common.items())
    p.fragments.emplace_back(key, nlohmann::json(key).dump() + ":" + value.dump());
  return p;
}

bool put_raw(std::string_view text, char* out, std::size_t cap, std::size_t& n) noexcept {
  // One byte of `cap` always stays unused: with cap 4, three bytes fit and four do not. A refused
  // text leaves `n` as it was.
  if (n + text.size() >= cap) return false;
  std::memcpy(out + n, text.data(), text.size());
  n += text.size();
  return true;
}

bool put_json_string(std::string_view text, char* out, std::size_t cap, std::size_t& n) noexcept {
  if (!put_raw("\"", out, cap, n)) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      const char esc[2] = {'\\', c};
      if (!put_raw(std::string_view(esc, 2), out, cap, n)) return false;
    } else if (u < 0x20) {
      const char esc[6] = {'\\', 'u', '0', '0', "0123456789abcdef"[u >> 4], "0123456789abcdef"[u & 15]};
      if (!put_raw(std::string_view(esc, 6), out, cap, n)) return false;
    } else if (!put_raw(std::string_view(&c, 1), out, cap, n)) {
      return false;
    }
  }
  return put_raw("\"", out, cap, n);
}

std::size_t crash_line_into(const PreparedCrash& p, const CrashView& crash, std::int64_t seconds,
                            std::int64_t nanoseconds, char* out, std::size_t cap) noexcept {
  // The crash's own properties, in byte order of their keys like everything around them.
  const std::pair<std::string_view, std::string_view> own[] = {{"frames", crash.frames},
                                                               {"in_app", crash.in_app},
                                                               {"location", crash.location},
                                                               {"message", crash.message},
                                                               {"thread", crash.thread}};
  std::size_t n = 0;
  bool ok = put_raw("{\"distinct_id\":", out, cap, n) && put_json_string(p.install_id, out, cap, n) &&
            put_raw(",\"event\":\"crash\",\"properties\":{", out, cap, n);
  std::size_t i = 0, j = 0;
  bool first = true;
  const std::size_t own_count = std::size(own);
  // A merge of two sorted lists. "distinct_id" sorts before "frames", so that fragment goes first;
  // "os" and "site" fall between "message" and "thread". A new entry in `own` must keep the byte
  // order.
  while (ok && (i < p.fragments.size() || j < own_count)) {
    // Empty fields are left out, the location never.
    if (j < own_count && own[j].second.empty() && own[j].first != "location") {
      ++j;
      continue;
    }
    // The end of the fragments is tested first, so `fragments[i]` is not read past the end.
    const bool take_own = j < own_count && (i == p.fragments.size() || own[j].first < p.fragments[i].first);
    if (!first) ok = put_raw(",", out, cap, n);
    first = false;
    if (take_own) {
      ok = ok && put_json_string(own[j].first, out, cap, n) && put_raw(":", out, cap, n) &&
           put_json_string(own[j].second, out, cap, n);
      ++j;
    } else {
      ok = ok && put_raw(p.fragments[i].second, out, cap, n);
      ++i;
    }
  }
  char stamp[32];
  const std::size_t stamp_len = iso8601_into(seconds, nanoseconds, stamp, sizeof stamp);
  ok = ok && put_raw("},\"timestamp\":", out, cap, n) &&
       put_json_string(std::string_view(stamp, stamp_len), out, cap, n) && put_raw("}\n", out, cap, n);
  // 0 tells the caller that the buffer may hold a cut-off entry and must not be written.
  return ok ? n : 0;
}

namespace {

// One writer of the shared line buffer at a time; a second faulting thread waits up to 50
// times 2 ms and then gives its entry up rather than hang the process.
std::atomic_flag g_line_busy = ATOMIC_FLAG_INIT;

// The folder and each missing folder above it, without allocating (a fault handler may be
// running); errors are left to the file's opening.
void make_folders(const std::string& dir) noexcept {
  char path[4096];
  if (dir.empty() || dir.size() >= sizeof path) return;
  std::memcpy(path, dir.c_str(), dir.size() + 1);
  // Starts at 1 to step over a leading slash and runs through the terminator, so the last folder
  // is made too: "/a/b" makes "/a", then "/a/b".
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (path[i] != '/' && path[i] != '\0') continue;
    const char kept = path[i];
    path[i] = '\0';
    mkdir(path, 0777);
    path[i] = kept;
  }
}

bool take_line_buffer() noexcept {
  for (int tries = 1;; ++tries) {
    if (!g_line_busy.test_and_set(std::memory_order_acquire)) return true;
    if (tries == 50) return false;
    timespec pause{0, 2000000};
    // An interrupted sleep stores the time left in `pause`, so the loop sleeps only the rest.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
}

}  // namespace

void append_crash_line(const PreparedCrash& p, const CrashView& crash) noexcept {
  // Static rather than local, as 16 KiB is a lot for the stack a signal handler may run on. It is
  // touched only while the flag is held.
  static char line[16384];
  if (!take_line_buffer()) return;
  // Declared after the flag is taken, so every return below frees it and a thread that gave up
  // does not clear another's flag.
  struct Release {
    ~Release() { g_line_busy.clear(std::memory_order_release); }
  } release;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::size_t n = crash_line_into(p, crash, now.tv_sec, now.tv_nsec, line, sizeof line);
  if (n == 0) return;
  struct stat st {};
  // A missing file fails `stat` and is created below. The size is checked before the append, so
  // the file can pass the limit by one entry.
  if (stat(p.crash_file.c_str(), &st) == 0 && st.st_size > 65536) return;
  make_folders(p.dir);
  write_file(p.crash_file.c_str(), O_APPEND, std::string_view(line, n));
}

void write_file(const char* path, int mode, std::string_view bytes) noexcept {
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0666);
  if (fd < 0) return;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is repeated and a short one continues from `done`; any other error, or
    // no progress, ends the loop.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  close(fd);
}

}  // namespace analytics::detail
