#pragma once
// The short texts of a gain and a pan position, as the mixer shows them and the assistant's
// step lines say them: "+1.5", "0.0", "-inf" (at -59.95 dB and below, or no number);
// "C", "L30", "R100"; and the same texts read back as a user types them into a fader or knob.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// The number at the start of `text` after blanks (a sign "+", "-" or U+2212 "−", digits, a
// decimal point); `rest` is what follows it, without blanks around it. None without digits.
inline std::optional<double> leading_number(std::string_view text, std::string_view& rest) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string digits;
  if (text.starts_with("\u2212")) {
    digits = "-";
    text.remove_prefix(3);
  } else if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    if (text.front() == '-') digits = "-";
    text.remove_prefix(1);
  }
  std::size_t n = 0;
  bool any = false, point = false;
  for (; n < text.size(); ++n) {
    const char c = text[n];
    if (c >= '0' && c <= '9') {
      any = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  digits += std::string(text.substr(0, n));
  rest = text.substr(n);
  while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
  return std::strtod(digits.c_str(), nullptr);
}

inline std::string gain_text(double db) {
  if (!(db > -59.95)) return "-inf";
  if (std::abs(db) < 0.05) return "0.0";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.1f", db);
  return buf;
}

inline std::string pan_text(double pan) {
  if (!(std::abs(pan) >= 0.005)) return "C";
  return (pan < 0 ? "L" : "R") + std::to_string(std::llround(std::abs(pan) * 100));
}

// A typed gain in dB: a number with or without "dB" in any case ("-6", "−6 dB", "+1.5", "-3DB");
// "-inf", "inf" or "-∞" (with or without the unit) is -60, which is off. None for anything else.
inline std::optional<double> read_gain_text(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const auto lower = [](std::string_view t) {
    std::string out(t);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  };
  std::string bare = lower(text);
  if (bare.ends_with("db")) {
    bare.resize(bare.size() - 2);
    while (!bare.empty() && bare.back() == ' ') bare.pop_back();
  }
  for (const char* off : {"-inf", "\u2212inf", "inf", "-\u221e", "\u2212\u221e", "\u221e"})
    if (bare == off) return -60.0;
  std::string_view rest;
  const std::optional<double> v = leading_number(text, rest);
  if (!v || !(rest.empty() || lower(rest) == "db")) return std::nullopt;
  return v;
}

// A typed pan, -1 (left) to 1: "C", "L30", "R 100", or a number from -100 to 100 (negative is
// left); out-of-range values are clamped. None for anything else.
inline std::optional<double> read_pan_text(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text == "C" || text == "c") return 0.0;
  double side = 1;
  if (!text.empty() &&
      (text.front() == 'L' || text.front() == 'l' || text.front() == 'R' || text.front() == 'r')) {
    side = text.front() == 'L' || text.front() == 'l' ? -1 : 1;
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  std::string_view rest;
  const std::optional<double> v = leading_number(text, rest);
  if (!v || !rest.empty()) return std::nullopt;
  const double pan = side * *v / 100.0;
  return pan < -1 ? -1.0 : (pan > 1 ? 1.0 : pan);
}

}  // namespace util
