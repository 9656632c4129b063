#pragma once
// A text cut into words at Unicode white space, for matching typed search words.

#include <string>
#include <string_view>
#include <vector>

#include "engine/util/unicode.h"

namespace util {

// The words of the text between runs of Unicode white space, each in lower case.
inline std::vector<std::string> unicode_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0, pos = 0;
  auto cut = [&](std::size_t end) {
    if (end > start) words.push_back(unicode_lower(text.substr(start, end - start)));
  };
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (is_white_space(next_code_point(text, pos))) {
      cut(at);
      start = pos;
    }
  }
  cut(text.size());
  return words;
}

}  // namespace util
