#include "engine/platform/private_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/platform/folders.h"
#include "engine/util/errno_text.h"

namespace platform {
namespace {

std::atomic<unsigned> temp_counter{0};

}  // namespace

util::Status write_private(const std::filesystem::path& path, std::string_view bytes) {
  if (!path.has_filename()) return util::fail(util::errno_text(EISDIR));
  const std::filesystem::path temp =
      path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(getpid()) + "-" +
                            std::to_string(temp_counter.fetch_add(1)));
  // O_EXCL: never write through a file or link someone else put at the temporary name.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return util::fail(util::errno_text(errno));
  auto abandon = [&](const std::string& message) {
    close(fd);
    unlink(temp.c_str());
    return util::fail(message);
  };
  // The creation mode is narrowed by the umask; the file must be exactly owner read-write.
  if (fchmod(fd, 0600) != 0) return abandon(util::errno_text(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon(util::errno_text(errno));
    if (n == 0) return abandon("failed to write whole buffer");
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return abandon(util::errno_text(errno));
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return util::fail(util::errno_text(err));
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return util::fail(util::errno_text(err));
  }
  // Make the rename itself durable; a folder that cannot be synced changes nothing for the caller.
  std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
  if (int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return {};
}

namespace {

// A folder itself (not a link), this user's, and closed to everyone else.
bool is_own_private_dir(const std::filesystem::path& dir) {
  struct stat st {};
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

util::Result<std::filesystem::path> private_temp_dir(const std::filesystem::path& temp) {
  const std::string name = "tembrix-" + std::to_string(getuid());
  const std::filesystem::path dir = temp / name;
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return util::fail(util::errno_text(errno));
  if (is_own_private_dir(dir)) return dir;
  // The name is taken: a folder of this process's own, the same one on every call.
  static std::mutex made_mutex;
  static std::map<std::filesystem::path, std::filesystem::path> made;
  std::lock_guard lock(made_mutex);
  if (auto it = made.find(dir); it != made.end() && is_own_private_dir(it->second)) return it->second;
  std::string templ = (temp / (name + "-XXXXXX")).string();
  if (mkdtemp(templ.data()) == nullptr) return util::fail(util::errno_text(errno));
  made[dir] = templ;
  return std::filesystem::path(templ);
}

}  // namespace platform
