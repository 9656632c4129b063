#pragma once
// Where a byte offset lies in a text, in the form the program's readers report it.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace util {

struct LineColumn {
  std::size_t line = 1;
  std::size_t column = 0;
};

// The line of byte offset `at`, counted from 1, and its column: the count of bytes before `at` on
// its line, so the offset just past a token names the token's last byte. Offsets past the end
// count as the end.
inline LineColumn line_column(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < at; ++i)
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  return {line, at - line_start};
}

// " at line <l> column <c>" of byte offset `at` (see line_column).
inline std::string text_place(std::string_view text, std::size_t at) {
  const LineColumn p = line_column(text, at);
  return " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
}

}  // namespace util
