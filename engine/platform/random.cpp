/*
 * Fills a buffer with random bytes from getrandom(2), or from /dev/urandom where the kernel lacks
 * that call. Either source may deliver fewer bytes than asked, so both loops ask for the rest
 * until the buffer is full; after a failure it may be partly filled.
 */
#include "engine/platform/random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform {
namespace {

util::Status no_source(const std::string& reason) { return util::fail("no random source: " + reason); }

// For kernels without getrandom(2).
util::Status fill_from_urandom(std::span<std::uint8_t> buffer) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return no_source(std::system_category().message(errno));
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = read(fd, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close may overwrite errno.
      int err = errno;
      close(fd);
      return no_source(n == 0 ? "failed to fill whole buffer" : std::system_category().message(err));
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return {};
}

}  // namespace

util::Status random_bytes(std::span<std::uint8_t> buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    // Flags of 0 make this wait until the kernel's random pool is initialised.
    ssize_t n = getrandom(buffer.data() + done, buffer.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSYS) return fill_from_urandom(buffer);
    if (n < 0) return no_source(std::system_category().message(errno));
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace platform
