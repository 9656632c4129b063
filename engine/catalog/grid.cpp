/*
 * Reads a grid text in two attempts: first as a plain number of beats, then as a fraction with at
 * most one suffix letter or dot. A zero or negative plain number falls through to the second
 * attempt, has no slash and so ends in the hint.
 */
#include "engine/catalog/grid.h"

#include <cmath>
#include <optional>
#include <string>

#include "engine/util/decimal.h"
#include "engine/util/unicode.h"

namespace commands {

util::Result<double> grid_beats(std::string_view text) {
  const std::string_view trimmed = util::unicode_trim(text);
  if (auto plain = util::decimal_number(trimmed); plain && *plain > 0) return *plain;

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
  // Quotes the trimmed text, not the rest, so the user sees the suffix too.
  if (slash == std::string_view::npos) return util::fail(bad_grid_hint(trimmed));
  const auto numerator = util::decimal_number(util::unicode_trim(rest.substr(0, slash)));
  const auto denominator = util::decimal_number(util::unicode_trim(rest.substr(slash + 1)));
  if (!numerator || !denominator || !(*numerator > 0) || !(*denominator > 0)) return util::fail("bad grid");
  // A whole note is 4 beats: "1/8T" gives 2/3 * 1 * 4 / 8 = 0.333, and "1/4." gives 1.5 * 1 * 4 /
  // 4 = 1.5.
  const double beats = factor * *numerator * 4.0 / *denominator;
  // Extreme exponents can overflow or underflow the division; neither is a usable length.
  if (!std::isfinite(beats) || !(beats > 0)) return util::fail("bad grid");
  return beats;
}

std::string bad_grid_hint(std::string_view text) {
  return "bad grid '" + std::string(util::unicode_trim(text)) + "' — use e.g. 1/16, 1/8T";
}

}  // namespace commands
