#include "engine/dsp/breaker/library/names.h"

#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace dsp::breaker::library {

std::string slugify(std::string_view text) {
  // Lower-casing first matters beyond ASCII: the Kelvin sign becomes "k". White space at the
  // ends needs no trimming of its own: it is a separator, and separators at the ends vanish.
  const std::string lower = util::unicode_lower(text);
  std::string out;
  out.reserve(lower.size());
  for (std::size_t pos = 0; pos < lower.size();) {
    const char32_t cp = util::next_code_point(lower, pos);
    if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9'))
      out += static_cast<char>(cp);
    else if (!out.empty() && out.back() != '-')
      out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

std::string name_from_id(std::string_view id) {
  std::string out;
  std::size_t start = 0;
  while (start <= id.size()) {
    std::size_t end = id.find_first_of("-_", start);
    if (end == std::string_view::npos) end = id.size();
    const std::string_view piece = id.substr(start, end - start);
    if (!piece.empty()) {
      if (!out.empty()) out += ' ';
      std::size_t pos = 0;
      const char32_t first = util::next_code_point(piece, pos);
      if (first == util::k_replacement_char && pos == 1)
        out += piece.front();  // a malformed byte stays as it is
      else
        out += util::unicode_upper(piece.substr(0, pos));
      out += piece.substr(pos);
    }
    start = end + 1;
  }
  return out;
}

std::string valid_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t pos = 0; pos < raw.size();) util::append_utf8(out, util::next_code_point(raw, pos));
  return out;
}

}  // namespace dsp::breaker::library
