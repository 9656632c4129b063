/*
 * Walks UTF-8 text one code point at a time, cutting views at white space.
 */
#include "engine/dsp/words.h"

#include "engine/util/unicode.h"
#include "engine/util/unicode_words.h"
#include "engine/util/utf8.h"

namespace dsp {

std::vector<std::string_view> white_split(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    if (util::is_white_space(util::next_code_point(text, i))) {
      if (at > start) out.push_back(text.substr(start, at - start));
      // `i` is already past the white space; in "a  b" the second space finds `at == start` and
      // adds nothing.
      start = i;
    }
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

std::vector<std::string> lowercase_words(std::string_view text) { return util::unicode_words(text); }

}  // namespace dsp
