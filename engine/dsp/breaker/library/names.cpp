#include "engine/dsp/breaker/library/names.h"

#include <wctype.h>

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

namespace {

// The full upper-case mapping of one character: the special cases that map to more than one
// character, then the C library's simple mapping.
void append_upper(std::string& out, char32_t cp) {
  switch (cp) {
    case 0xDF:
      out += "SS";
      return;  // ß
    case 0xFB00:
      out += "FF";
      return;  // ﬀ
    case 0xFB01:
      out += "FI";
      return;  // ﬁ
    case 0xFB02:
      out += "FL";
      return;  // ﬂ
    case 0xFB03:
      out += "FFI";
      return;  // ﬃ
    case 0xFB04:
      out += "FFL";
      return;  // ﬄ
    case 0xFB05:
    case 0xFB06:
      out += "ST";
      return;  // ﬅ ﬆ
    case 0x149:
      util::append_utf8(out, 0x2BC);
      out += 'N';
      return;  // ŉ
    default:
      break;
  }
  if (cp < 0x80) {
    out += static_cast<char>(cp >= 'a' && cp <= 'z' ? cp - ('a' - 'A') : cp);
    return;
  }
  const locale_t locale = util::unicode_locale();
  const char32_t up = locale != static_cast<locale_t>(nullptr)
                          ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), locale))
                          : cp;
  util::append_utf8(out, up);
}

}  // namespace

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
        append_upper(out, first);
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
