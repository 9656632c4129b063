#pragma once
// Where a byte offset lies in a text, in the form the program's readers report it.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// " at line <l> column <c>": lines counted from 1, the column the count of bytes before `at` on
// its line, so the offset just past a token names the token's last byte. Offsets past the end
// count as the end.
inline std::string text_place(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < at; ++i)
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  return " at line " + std::to_string(line) + " column " + std::to_string(at - line_start);
}

}  // namespace util
