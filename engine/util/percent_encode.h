#pragma once
// Percent-encoding for URLs and file URIs: every byte but the unreserved characters
// (A-Z a-z 0-9 - . _ ~) and the ones a caller keeps becomes "%XX" in upper-case hex, so UTF-8
// text is encoded byte by byte.

#include <string>
#include <string_view>

namespace util {

inline std::string percent_encode(std::string_view text, std::string_view also_kept = {}) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' ||
                      also_kept.find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace util
