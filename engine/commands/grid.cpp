#include "engine/commands/grid.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace commands {

namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The whole text as a finite number.
std::optional<double> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

util::Result<double> grid_beats(std::string_view grid) {
  const std::string_view text = trim(grid);
  if (auto v = number(text); v && *v > 0) return *v;
  const auto bad = [&] { return util::fail("bad grid '" + std::string(grid) + "' — use e.g. 1/16, 1/8T"); };
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return bad();
  std::string_view n_text = text.substr(0, slash);
  std::string_view d_text = text.substr(slash + 1);
  double factor = 1.0;
  if (!d_text.empty()) {
    const char last = d_text.back();
    if (last == 'T' || last == 't') factor = 2.0 / 3.0;
    if (last == 'D' || last == 'd' || last == '.') factor = 1.5;
    if (factor != 1.0) d_text.remove_suffix(1);
  }
  const auto n = number(n_text);
  const auto d = number(d_text);
  if (!n || !d) return util::fail("bad grid");
  if (*n <= 0 || *d <= 0) return bad();
  return 4.0 * *n / *d * factor;
}

util::Result<MusicalUnit> unit_beats(std::string_view unit) {
  std::string low(trim(unit));
  for (char& c : low) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (low == "beat" || low == "beats") return MusicalUnit{false, 1.0};
  if (low == "bar" || low == "bars" || low == "1/1") return MusicalUnit{true, 0.0};
  auto beats = grid_beats(unit);
  if (!beats) return util::fail(beats.error());
  return MusicalUnit{false, *beats};
}

}  // namespace commands
