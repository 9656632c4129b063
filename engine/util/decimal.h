#pragma once
// A text read as a decimal number: an optional sign, digits with an optional fraction and an
// optional exponent, and nothing else. No spaces, no hexadecimal ("0x40"), no "inf" or "nan",
// and nothing past the range of a double (strtod would take all of these). The one reader for
// every command that takes a number written as text.

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace util {

inline std::optional<double> decimal_number(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body.empty() || body[0] == '+' || body[0] == '-') return std::nullopt;
  for (const char c : body) {
    const bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!ok) return std::nullopt;
  }
  // from_chars takes a leading '-' but no '+'.
  if (text[0] == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace util
