#pragma once
// The system's own words for an errno value ("No such file or directory").

#include <string>
#include <system_error>

namespace util {

inline std::string errno_text(int err) { return std::system_category().message(err); }

}  // namespace util
