#include "engine/platform/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/util/errno_text.h"

namespace platform {

util::Result<int> create_temporary(const std::filesystem::path& path, mode_t mode) {
  if (path.native().find('\0') != std::string::npos) return util::fail(util::errno_text(EINVAL));
  // unlink takes a link itself away, not what it points at; a folder at the name stays and
  // makes the open fail.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
    return util::fail(util::errno_text(errno));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return util::fail(util::errno_text(errno));
  return fd;
}

util::Status write_temporary(const std::filesystem::path& path, std::string_view bytes) {
  util::Result<int> fd = create_temporary(path);
  if (!fd) return util::fail(fd.error());
  const auto abandon = [&](int err) {
    ::close(*fd);
    ::unlink(path.c_str());
    return util::fail(util::errno_text(err));
  };
  while (!bytes.empty()) {
    const ssize_t n = ::write(*fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon(n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  while (::fsync(*fd) != 0)
    if (errno != EINTR) return abandon(errno);
  if (::close(*fd) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    return util::fail(util::errno_text(err));
  }
  return {};
}

}  // namespace platform
