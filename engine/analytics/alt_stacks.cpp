#include "engine/analytics/alt_stacks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <new>

namespace analytics {
namespace {

// Room for the crash hook's fixed buffers and the frames it walks, with a guard page below.
constexpr std::size_t k_alt_stack_bytes = 128 * 1024;

std::size_t page_bytes() noexcept {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// The alternate stack a thread start gave its thread; freed when the thread's function ends.
class OwnAltStack {
 public:
  OwnAltStack() noexcept {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    const std::size_t guard = page_bytes();
    void* mem = mmap(nullptr, guard + k_alt_stack_bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mem == MAP_FAILED) return;
    // An overflow of the handler itself stops at the guard page instead of running into
    // whatever lies below.
    mprotect(mem, guard, PROT_NONE);
    stack_t ss{};
    ss.ss_sp = static_cast<char*>(mem) + guard;
    ss.ss_size = k_alt_stack_bytes;
    if (sigaltstack(&ss, nullptr) != 0) {
      munmap(mem, guard + k_alt_stack_bytes);
      return;
    }
    base_ = mem;
    bytes_ = guard + k_alt_stack_bytes;
  }
  ~OwnAltStack() {
    if (base_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(base_, bytes_);
  }
  OwnAltStack(const OwnAltStack&) = delete;
  OwnAltStack& operator=(const OwnAltStack&) = delete;
  bool made() const noexcept { return base_ != nullptr; }

 private:
  void* base_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace

bool give_alt_stack() noexcept {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return true;
  // Kept for the rest of the thread's life (the main thread's is never freed).
  thread_local OwnAltStack* kept = nullptr;
  if (kept == nullptr) kept = new (std::nothrow) OwnAltStack();
  return kept != nullptr && kept->made();
}

}  // namespace analytics

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEMBRIX_SANITIZED_THREADS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TEMBRIX_SANITIZED_THREADS 1
#endif
#endif

#ifndef TEMBRIX_SANITIZED_THREADS
namespace {

struct ThreadStart {
  void* (*routine)(void*);
  void* arg;
};

void* start_with_alt_stack(void* raw) {
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  // Freed when the routine returns, or when the thread exits or is cancelled (both unwind).
  const analytics::OwnAltStack stack;
  return start.routine(start.arg);
}

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFn system_create() noexcept {
  static const CreateFn next = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  return next;
}

}  // namespace

// Every thread start of the process comes here first (the program exports this definition,
// so the shared libraries' calls reach it too).
extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* __restrict thread,
                                                                     const pthread_attr_t* __restrict attr,
                                                                     void* (*routine)(void*),
                                                                     void* __restrict arg) noexcept {
  const CreateFn next = system_create();
  if (next == nullptr) return EAGAIN;
  auto* start = new (std::nothrow) ThreadStart{routine, arg};
  if (start == nullptr) return next(thread, attr, routine, arg);
  const int rc = next(thread, attr, &start_with_alt_stack, start);
  if (rc != 0) delete start;
  return rc;
}
#endif
