#pragma once
// UTF-8 decoding and encoding of one code point, shared by every place that walks or
// rebuilds text character by character (case folding, safe file names, name checks).

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace util {

inline constexpr char32_t k_replacement_char = 0xFFFD;

// Decodes the code point at `pos` and moves past it. A byte that does not start a well-formed
// sequence (a stray continuation, an overlong or out-of-range lead, a cut-off sequence) is
// one U+FFFD and moves one byte on; so does a sequence that spells a surrogate or a value past
// U+10FFFF.
inline char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = 1;
  char32_t cp = lead;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0x80) {
    ++pos;
    return k_replacement_char;
  }
  if (pos + length > text.size()) {
    ++pos;
    return k_replacement_char;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return k_replacement_char;
    }
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not well formed either.
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return k_replacement_char;
  }
  pos += length;
  return cp;
}

// The number of characters of a text (not its bytes): each ill-formed byte counts as one.
inline std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) (void)next_code_point(text, pos);
  return n;
}

// Appends `cp` (a Unicode scalar value) as UTF-8.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// True when the text is well-formed UTF-8 (a U+FFFD written in it counts as well formed).
inline bool valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    if (next_code_point(text, pos) == k_replacement_char && pos == at + 1 &&
        static_cast<unsigned char>(text[at]) >= 0x80)
      return false;
  }
  return true;
}

// Why a text file that must be UTF-8 could not be read as text.
inline constexpr std::string_view k_not_utf8 = "stream did not contain valid UTF-8";

// The text with every byte that does not start a well-formed sequence replaced by U+FFFD
// (a file path shown or sent as JSON text).
inline std::string mended_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) append_utf8(out, next_code_point(text, pos));
  return out;
}

// The environment variable `name` as text; none when it is unset or not valid UTF-8.
inline std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace util
