/*
 * Copies at most 15 bytes into a zeroed 16-byte buffer, so the name passed on is always
 * null-terminated.
 */
#include "engine/engine/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <array>

namespace engine {

void name_this_thread(std::string_view name) noexcept {
  std::array<char, 16> shown{};
  const std::size_t n = std::min(name.size(), shown.size() - 1);
  std::copy_n(name.begin(), n, shown.begin());
  pthread_setname_np(pthread_self(), shown.data());
}

}  // namespace engine
