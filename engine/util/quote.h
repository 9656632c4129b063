#pragma once
// How a message names a value it refuses: the value itself when short, else its first
// k_quote_chars characters and "…", so a refusal never echoes a megabyte of input. Used by
// every error that quotes what it was given (names, architectures, JSON values).

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/util/utf8.h"

namespace util {

inline constexpr std::size_t k_quote_chars = 40;

// At most k_quote_chars characters (code points) of `text`, then "…" when it was longer; bytes
// that are not UTF-8 become U+FFFD.
inline std::string quoted_part(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t n = 0; pos < text.size() && n < k_quote_chars; ++n)
    append_utf8(out, next_code_point(text, pos));
  if (pos < text.size()) out += "\u2026";
  return out;
}

// quoted_part in single quotes: "'Verse'", "'aaaaaaaa…'".
inline std::string quoted(std::string_view text) { return "'" + quoted_part(text) + "'"; }

// True when a name given for a file or a list entry is longer than a name may be (100
// characters).
inline constexpr std::size_t k_name_chars = 100;
inline bool name_too_long(std::string_view name) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < name.size(); ++n) {
    if (n == k_name_chars) return true;
    (void)next_code_point(name, pos);
  }
  return false;
}

}  // namespace util
