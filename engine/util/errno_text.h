#pragma once
// The system's own words for an errno value ("No such file or directory").

#include <string>
#include <system_error>

namespace util {

inline std::string errno_text(int err) { return std::system_category().message(err); }

// The same followed by " (os error <number>)": how the plugin host's helper links and process
// utilities name a failed system call.
inline std::string os_error_text(int err) {
  return errno_text(err) + " (os error " + std::to_string(err) + ")";
}

}  // namespace util
