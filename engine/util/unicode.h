#pragma once
// Unicode character classes and lower case from the C library's tables, independent of the
// process's own locale. On a system without a UTF-8 locale only ASCII letters and digits are
// known and only ASCII letters fold.

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/util/unicode_numbers.h"
#include "engine/util/unicode_special_upper.h"
#include "engine/util/utf8.h"

namespace util {

inline locale_t unicode_locale() {
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr))
      l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return locale;
}

// Unicode white space (the White_Space property), whatever the locale's tables say.
inline bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The text without Unicode white space at either end.
inline std::string_view unicode_trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t pos = begin;
    if (!is_white_space(next_code_point(text, pos))) break;
    begin = pos;
  }
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    if (!is_white_space(next_code_point(text, pos))) end = pos;
  }
  return text.substr(begin, end - begin);
}

inline bool is_number(char32_t cp) {
  const auto after = std::upper_bound(k_number_ranges.begin(), k_number_ranges.end(), cp,
                                      [](char32_t c, const auto& range) { return c < range.first; });
  return after != k_number_ranges.begin() && cp <= std::prev(after)->second;
}

// Letters and every kind of number, "½" and "²" included.
inline bool is_letter_or_digit(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  if (cp == k_replacement_char) return false;
  if (is_number(cp)) return true;
  const locale_t locale = unicode_locale();
  return locale != static_cast<locale_t>(nullptr) && iswalnum_l(static_cast<wint_t>(cp), locale) != 0;
}

// The text in lower case, code point by code point. Bytes that are not well-formed UTF-8
// are kept as they are, so two different malformed names never fold to the same text.
// Capital I with dot above becomes "i" and a combining dot, as full Unicode lower-casing has it.
inline std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const locale_t locale = unicode_locale();
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t cp = next_code_point(text, pos);
    if (cp == k_replacement_char && pos == at + 1) {
      out += text[at];
      continue;
    }
    if (cp == 0x130) {
      out += 'i';
      append_utf8(out, 0x307);
      continue;
    }
    char32_t low = cp;
    if (cp < 0x80) {
      if (cp >= 'A' && cp <= 'Z') low = cp + ('a' - 'A');
    } else if (locale != static_cast<locale_t>(nullptr)) {
      low = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale));
    }
    append_utf8(out, low);
  }
  return out;
}

// The text in upper case, code point by code point, with full upper-casing: a character may
// become several ("ß" becomes "SS", "ﬁ" "FI"). Malformed bytes come out as replacement
// characters.
inline std::string unicode_upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const locale_t locale = unicode_locale();
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = next_code_point(text, pos);
    char32_t up = cp;
    if (cp < 0x80) {
      if (cp >= 'a' && cp <= 'z') up = cp - ('a' - 'A');
    } else if (const SpecialUpper* special = special_upper(cp)) {
      for (char32_t c : special->to)
        if (c != 0) append_utf8(out, c);
      continue;
    } else if (locale != static_cast<locale_t>(nullptr)) {
      up = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), locale));
    }
    append_utf8(out, up);
  }
  return out;
}

}  // namespace util
