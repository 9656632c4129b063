#include "engine/export/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/platform/temp_file.h"

namespace export_ {
namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

util::Error system_error() { return util::fail(std::strerror(errno)); }

}  // namespace

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
}

util::Status OutputFile::open(const std::string& path) {
  const util::Result<int> made = platform::create_temporary(path);
  if (!made) return util::fail(made.error());
  const int fd = *made;
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return system_error();
  }
  buffer_ = std::make_unique<char[]>(kBufferBytes);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferBytes);
  return {};
}

FILE* OutputFile::release() {
  FILE* f = file_;
  file_ = nullptr;
  return f;
}

util::Status OutputFile::write(const void* data, std::size_t bytes) {
  if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) return system_error();
  return {};
}

util::Status OutputFile::close() {
  FILE* f = release();
  if (!f) return {};
  const bool flushed = std::fflush(f) == 0;
  const int saved = errno;
  const bool closed = std::fclose(f) == 0;
  if (!flushed) errno = saved;
  if (!flushed || !closed) return system_error();
  return {};
}

}  // namespace export_
