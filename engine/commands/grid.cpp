#include "engine/commands/grid.h"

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

}  // namespace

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
