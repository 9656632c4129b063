#pragma once
// Names the calling thread for debuggers, top and /proc/<pid>/task/*/comm.

#include <string_view>

namespace engine {

// The kernel keeps at most 15 bytes of a thread name, so a longer name is cut to its first
// 15 ("tembrix-automation" shows as "tembrix-automat").
void name_this_thread(std::string_view name) noexcept;

}  // namespace engine
