#pragma once
// What the program says on standard error about its plugin hosts when it starts with a fresh
// settings folder: the plugin host's line, then the community plugins' where this build has
// them (TEMBRIX_COMMUNITY comes with the community library).

namespace test_support {

#ifdef TEMBRIX_COMMUNITY
inline constexpr const char* k_host_lines =
    "tembrix: plugin host ready, 0 plugins known\ntembrix: 0 community plugins installed\n";
#else
inline constexpr const char* k_host_lines = "tembrix: plugin host ready, 0 plugins known\n";
#endif

}  // namespace test_support
