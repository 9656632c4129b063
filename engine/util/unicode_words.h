#pragma once
// A text cut into words at Unicode white space, for reading typed words and search words.

#include <string>
#include <string_view>
#include <vector>

#include "engine/util/unicode.h"

namespace util {

// The words of the text between runs of Unicode white space, as written.
inline std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0, pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (is_white_space(next_code_point(text, pos))) {
      if (at > start) words.emplace_back(text.substr(start, at - start));
      start = pos;
    }
  }
  if (text.size() > start) words.emplace_back(text.substr(start));
  return words;
}

// The same words, each in lower case.
inline std::vector<std::string> unicode_words(std::string_view text) {
  std::vector<std::string> words = split_white_space(text);
  for (std::string& w : words) w = unicode_lower(w);
  return words;
}

}  // namespace util
