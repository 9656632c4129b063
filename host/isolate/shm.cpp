/*
 * Maps the shared audio block and sleeps or wakes on its words through futex calls. The creating
 * side sizes a new object, maps it and then stores the magic; the opening side maps a descriptor
 * it is given and accepts it only if that magic is present. Either way the descriptor is owned
 * from then on: failure closes it, success hands it to a Region, which unmaps and closes.
 */
#include "host/isolate/shm.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/util/errno_text.h"

namespace host::isolate::shm {
namespace {

std::string sys_error(int e) { return "shared memory: " + util::os_error_text(e); }

// Closes fd when mapping fails, so callers must not close it again.
util::Result<Block*> map_fd(int fd) {
  void* p = ::mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    // Saved first, since close may overwrite errno.
    const int e = errno;
    ::close(fd);
    return util::fail(sys_error(e));
  }
  (void)::mlock(p, sizeof(Block));  // may be refused by the limits; the touch below still helps
  volatile const std::uint8_t* bytes = static_cast<const std::uint8_t*>(p);
  // One read per 4096 bytes faults the pages in early: 35448 bytes take 9 reads, and volatile
  // keeps them from being optimised away.
  for (std::size_t at = 0; at < sizeof(Block); at += 4096) (void)bytes[at];
  return static_cast<Block*>(p);
}

}  // namespace

// May also return early on a signal, so callers must recheck the word.
void wait_on(std::atomic<std::uint32_t>& word, std::uint32_t value, std::int64_t timeout_ns) noexcept {
  if (timeout_ns <= 0) return;
  // 1500000000 ns becomes 1 s and 500000000 ns.
  timespec ts{static_cast<time_t>(timeout_ns / 1000000000), static_cast<long>(timeout_ns % 1000000000)};
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, value, &ts, nullptr, 0);
}

void wake_one(std::atomic<std::uint32_t>& word) noexcept {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

util::Result<std::shared_ptr<Region>> Region::create() {
  // A name of this process's own, gone again at once: the block lives on in its descriptor.
  static std::atomic<std::uint32_t> counter{0};
  char name[48];
  std::snprintf(name, sizeof name, "/tmb%x.%x", static_cast<unsigned>(::getpid()), counter.fetch_add(1));
  const int fd = ::shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return util::fail(sys_error(errno));
  (void)::shm_unlink(name);
  (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Growing the empty object fills it with zeros, so the counters start at 0.
  if (::ftruncate(fd, sizeof(Block)) != 0) {
    const int e = errno;
    ::close(fd);
    return util::fail(sys_error(e));
  }
  auto mapped = map_fd(fd);
  if (!mapped) return util::fail(mapped.error());
  (*mapped)->magic.store(k_magic);
  return std::shared_ptr<Region>(new Region(fd, *mapped));
}

util::Result<std::shared_ptr<Region>> Region::open_fd(int fd) {
  auto mapped = map_fd(fd);
  if (!mapped) return util::fail(mapped.error());
  if ((*mapped)->magic.load() != k_magic) {
    ::munmap(*mapped, sizeof(Block));
    ::close(fd);
    return util::fail("shared memory: not an Tembrix audio block");
  }
  return std::shared_ptr<Region>(new Region(fd, *mapped));
}

Region::~Region() {
  ::munmap(block_, sizeof(Block));
  ::close(fd_);
}

}  // namespace host::isolate::shm
