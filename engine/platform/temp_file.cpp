#include "engine/platform/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/util/errno_text.h"

namespace platform {

namespace {

// The descriptor of the new file, or -1 with the system's error number in `err`.
int open_temporary(const std::filesystem::path& path, mode_t mode, int& err) {
  if (path.native().find('\0') != std::string::npos) {
    err = EINVAL;
    return -1;
  }
  // unlink takes a link itself away, not what it points at; a folder at the name stays and
  // makes the open fail.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
    err = errno;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) err = errno;
  return fd;
}

}  // namespace

util::Result<int> create_temporary(const std::filesystem::path& path, mode_t mode) {
  int err = 0;
  const int fd = open_temporary(path, mode, err);
  if (fd < 0) return util::fail(util::errno_text(err));
  return fd;
}

util::Status write_temporary(const std::filesystem::path& path, std::string_view bytes, int* error_number) {
  const auto refuse = [&](int err) {
    if (error_number != nullptr) *error_number = err;
    return util::fail(util::errno_text(err));
  };
  int err = 0;
  const int fd = open_temporary(path, 0666, err);
  if (fd < 0) return refuse(err);
  const auto abandon = [&](int failed) {
    ::close(fd);
    ::unlink(path.c_str());
    return refuse(failed);
  };
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon(n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  while (::fsync(fd) != 0)
    if (errno != EINTR) return abandon(errno);
  if (::close(fd) != 0) {
    const int failed = errno;
    ::unlink(path.c_str());
    return refuse(failed);
  }
  return {};
}

}  // namespace platform
