#pragma once
// Case folding for names the system compares without regard to case (device types, command
// and driver names, file kinds): ASCII letters only, whatever the process locale, so a name
// folds the same on every machine and UTF-8 bytes pass through untouched.

#include <string>
#include <string_view>

namespace util {

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace util
