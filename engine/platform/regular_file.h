#pragma once
// Files a command reads are checked to be regular files before anything opens them for
// reading: opening a FIFO waits for a writer that may never come, a device or a socket may
// never end, and a folder is no file. The check itself never waits. Safe from any thread.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include "engine/util/result.h"

namespace platform {

// A descriptor open for reading, closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(int fd = -1) : fd_(fd) {}
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The file opened once, without waiting, when it is a regular file, for readers that go on
// by the descriptor: a file swapped in for the path afterwards is never read. The reasons
// are regular_file's.
util::Result<OpenFile> open_regular_file(const std::filesystem::path& path);

// Nothing when the path names a regular file (links followed) this process can open for
// reading; otherwise the reason, in words a command puts after the path: the system's text
// ("No such file or directory", "Permission denied"), "it is a folder" or "it is not a regular
// file (a FIFO, a device or a socket)".
util::Status regular_file(const std::filesystem::path& path);

// The whole of a regular file, read through the same check; a file larger than `max_bytes`
// fails with "it is larger than <max_bytes> bytes".
util::Result<std::string> read_regular_file(const std::filesystem::path& path,
                                            std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace platform
