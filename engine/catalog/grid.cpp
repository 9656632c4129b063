#include "engine/catalog/grid.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace commands {

namespace {

// Unicode white space in UTF-8: the ASCII and Latin-1 spaces, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000. Returns the length of the space at the front, or 0.
std::size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0d)) return 1;
  if (s.size() >= 2 && b0 == 0xc2) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 == 0x85 || b1 == 0xa0) return 2;
  }
  if (s.size() >= 3) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    const auto b2 = static_cast<unsigned char>(s[2]);
    if (b0 == 0xe1 && b1 == 0x9a && b2 == 0x80) return 3;
    if (b0 == 0xe2 && b1 == 0x80 && (b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf)) return 3;
    if (b0 == 0xe2 && b1 == 0x81 && b2 == 0x9f) return 3;
    if (b0 == 0xe3 && b1 == 0x80 && b2 == 0x80) return 3;
  }
  return 0;
}

std::size_t trailing_space(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    std::string_view tail = s.substr(s.size() - n);
    if (leading_space(tail) == n) return n;
  }
  return 0;
}

std::string_view trim(std::string_view s) {
  while (std::size_t n = leading_space(s)) s.remove_prefix(n);
  while (std::size_t n = trailing_space(s)) s.remove_suffix(n);
  return s;
}

// A whole decimal number: optional sign, digits with an optional fraction, optional exponent.
// No hexadecimal, no "inf" or "nan", nothing left over.
std::optional<double> decimal(std::string_view s) {
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body.empty()) return std::nullopt;
  for (char c : body) {
    const bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!ok) return std::nullopt;
  }
  // from_chars takes no leading '+'.
  if (s[0] == '+') s.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

util::Result<double> grid_beats(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (auto plain = decimal(trimmed); plain && *plain > 0) return *plain;

  std::string_view rest = trimmed;
  double factor = 1.0;
  if (!rest.empty()) {
    const char last = rest.back();
    if (last == 'T' || last == 't') {
      factor = 2.0 / 3.0;
      rest.remove_suffix(1);
    } else if (last == 'D' || last == 'd' || last == '.') {
      factor = 1.5;
      rest.remove_suffix(1);
    }
  }

  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return util::fail(bad_grid_hint(trimmed));
  const auto numerator = decimal(trim(rest.substr(0, slash)));
  const auto denominator = decimal(trim(rest.substr(slash + 1)));
  if (!numerator || !denominator || !(*numerator > 0) || !(*denominator > 0)) return util::fail("bad grid");
  const double beats = factor * *numerator * 4.0 / *denominator;
  // Extreme exponents can overflow or underflow the division; neither is a usable length.
  if (!std::isfinite(beats) || !(beats > 0)) return util::fail("bad grid");
  return beats;
}

std::string bad_grid_hint(std::string_view text) {
  return "bad grid '" + std::string(trim(text)) + "' — use e.g. 1/16, 1/8T";
}

}  // namespace commands
