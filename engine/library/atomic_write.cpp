/*
 * Replaces a file's contents by filling a hidden sibling, flushing it, renaming it over the target
 * and then syncing the folder; each step relies on the one before, so the order must stay. The
 * sibling's name carries the writer's process id and a number, and remove_stale_temporaries reads
 * that id back to tell a dead process's leftover from a write still in progress. The small helpers
 * hand back an error text or nothing, and write_atomic turns the first such text into its status
 * after closing the descriptor and unlinking the sibling.
 */
#include "engine/library/atomic_write.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/library/paths.h"
#include "engine/platform/random.h"
#include "engine/platform/temp_file.h"

namespace fs = std::filesystem;

namespace library {

namespace {

std::uint32_t random_u32() {
  std::array<std::uint8_t, 4> bytes{};
  if (!platform::random_bytes(bytes)) {
    // The process id already separates processes; a clock value separates writes.
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  // Each byte is widened before its shift, since a byte promoted to int could be shifted into the
  // sign bit. Bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Writes everything, in pieces the system accepts; an error text on failure.
std::optional<std::string> write_all(int fd, std::string_view bytes) {
  constexpr std::size_t k_max_piece = 2147483647;
  while (!bytes.empty()) {
    std::size_t piece = std::min(bytes.size(), k_max_piece);
    // The system may take less than it was offered, so just the accepted bytes are dropped and the
    // loop offers the rest.
    ssize_t written = ::write(fd, bytes.data(), piece);
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::string(strerror(errno));
    }
    // No progress and no error: going round again could loop forever, so it counts as a failure.
    if (written == 0) return std::string("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

std::optional<std::string> flush_to_disk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return std::string(strerror(errno));
  }
  return std::nullopt;
}

// Best effort: by the time write_atomic calls this the rename is done, so a failure is not
// reported. An empty path, the parent of a bare file name, means the current folder.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The writer's process id of a name made by temp_sibling, or none for any other name.
std::optional<pid_t> temporary_writer(std::string_view name) {
  // The last mark counts, as the target's own name may contain ".tmp-". In ".song.json.tmp-412-97"
  // the mark is at 10, the rest is "412-97" and the result is 412. A mark below 2 leaves no target
  // name after the leading dot.
  const std::size_t mark = name.rfind(".tmp-");
  if (!name.starts_with('.') || mark == std::string_view::npos || mark < 2) return std::nullopt;
  const std::string_view rest = name.substr(mark + 5);
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash + 1 == rest.size()) return std::nullopt;
  const auto digits = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Checked before from_chars, which would accept a minus sign and stop quietly at the first other
  // character.
  if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
  // An id too large for pid_t fails here. Zero and negative values must not reach kill, where they
  // address process groups.
  if (error != std::errc() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

void remove_stale_temporaries(const fs::path& folder) {
  for (const fs::path& entry : scan_names(folder)) {
    const std::optional<pid_t> writer = temporary_writer(entry.filename().string());
    if (!writer || *writer == ::getpid()) continue;
    // A process that runs (or that we may not signal) may still rename its file into place.
    if (::kill(*writer, 0) == 0 || errno != ESRCH) continue;
    std::error_code ec;
    // The link itself is examined, not what it points to, so links and folders with such a name
    // stay.
    if (fs::is_regular_file(fs::symlink_status(entry, ec))) ::unlink(entry.c_str());
  }
}

// Staying in the target's folder keeps both names on one file system, which rename needs.
fs::path temp_sibling(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                                 "-" + std::to_string(random_u32()));
}

void sync_parent(const fs::path& path) { sync_folder(path.parent_path()); }

util::Status write_atomic(const fs::path& path, std::string_view bytes,
                          std::optional<std::size_t> interrupt_after) {
  if (path.empty() || !path.has_filename() || path == path.root_path()) return util::fail("no parent folder");
  fs::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return util::fail("cannot create " + folder.string() + ": " + ec.message());
  }
  const std::string file_name = path.filename().string();
  const std::string prefix = "." + file_name + ".tmp-";
  const fs::path temp = temp_sibling(path);

  const util::Result<int> made = platform::create_temporary(temp);
  if (!made) return util::fail("cannot write " + temp.string() + ": " + made.error());
  const int fd = *made;

  // The temporary file is left behind, as a real crash would leave it.
  if (interrupt_after) {
    std::size_t count = std::min(*interrupt_after, bytes.size());
    (void)write_all(fd, bytes.substr(0, count));
    (void)flush_to_disk(fd);
    ::close(fd);
    return util::fail("write interrupted (simulated crash)");
  }

  std::optional<std::string> failure = write_all(fd, bytes);
  if (!failure) failure = flush_to_disk(fd);
  // close stands first in the condition so that it runs even after a failed write or flush; the
  // earlier error text is then kept.
  if (::close(fd) != 0 && !failure) failure = std::string(strerror(errno));
  if (!failure && ::rename(temp.c_str(), path.c_str()) != 0) failure = std::string(strerror(errno));
  if (failure) {
    ::unlink(temp.c_str());
    return util::fail("cannot write " + path.string() + ": " + *failure);
  }

  sync_folder(folder);
  // Runs after the rename, when this write's own temporary no longer carries the prefix. The
  // prefix has no process id, so leftovers of other processes match too.
  for (const fs::path& entry : scan_names(folder.empty() ? fs::path(".") : folder)) {
    if (entry.filename().string().rfind(prefix, 0) == 0) ::unlink(entry.c_str());
  }
  return {};
}

}  // namespace library
