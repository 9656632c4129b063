#include "engine/platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/util/errno_text.h"

namespace platform {

namespace {

// What was opened, when it is a regular file. Looking at the open descriptor rather than the
// path, a file swapped in between a look and the open cannot slip through.
util::Result<struct stat> opened_regular(const OpenFile& file) {
  if (file.fd() < 0) return util::fail(util::errno_text(errno));
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return util::fail(util::errno_text(errno));
  if (S_ISDIR(info.st_mode)) return util::fail("it is a folder");
  if (!S_ISREG(info.st_mode)) return util::fail("it is not a regular file (a FIFO, a device or a socket)");
  return info;
}

// Opens without waiting: a FIFO opens at once this way, where a plain open waits for a writer.
int open_for_reading(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

util::Result<OpenFile> open_regular_file(const std::filesystem::path& path) {
  OpenFile file(open_for_reading(path));
  auto opened = opened_regular(file);
  if (!opened) return util::fail(opened.error());
  return file;
}

util::Status regular_file(const std::filesystem::path& path) {
  auto opened = open_regular_file(path);
  if (!opened) return util::fail(opened.error());
  return {};
}

util::Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  OpenFile file(open_for_reading(path));
  auto opened = opened_regular(file);
  if (!opened) return util::fail(opened.error());
  if (static_cast<std::uintmax_t>(opened->st_size) > max_bytes)
    return util::fail("it is larger than " + std::to_string(max_bytes) + " bytes");
  // A regular file never blocks; the flag only mattered for the open.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(opened->st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(file.fd(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return util::fail(util::errno_text(errno));
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > max_bytes)
      return util::fail("it is larger than " + std::to_string(max_bytes) + " bytes");
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace platform
