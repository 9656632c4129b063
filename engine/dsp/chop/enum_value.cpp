/*
 * Turns a word typed for a choice parameter into that row's number. The parameter's name picks one
 * entry of a constant table, and the text is then compared with that entry's aliases and words,
 * both sides reduced to the same normal form. Nothing is stored between calls, and a miss stays an
 * empty optional until the outer function words it as an error.
 */
#include "engine/dsp/chop/enum_value.h"

#include <array>
#include <string>

#include "engine/dsp/param_spec.h"

namespace dsp::chop {
namespace {

// Trimmed of white space, lower-cased, with every "-", " " and "_" dropped.
std::string normal(std::string_view text) {
  constexpr std::string_view k_space = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(k_space);
  text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
  // For blank text the search gives npos, and npos + 1 wraps to 0, so the result is an empty
  // string.
  text = text.substr(0, text.find_last_not_of(k_space) + 1);
  std::string out;
  for (char c : text) {
    if (c == '-' || c == ' ' || c == '_') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

struct Alias {
  std::string_view word;
  double value;
};

struct Words {
  std::string_view name;
  std::array<std::string_view, 6> table;  // position = value; empty past the last
  std::array<Alias, 8> aliases;           // empty words past the last
};

// Names must equal the row names in the parameter table, and a word's position is the value
// returned: "Band-Pass" becomes "bandpass", index 3 of filter.
constexpr Words k_words[] = {
    {"keymap", {"split", "slices", "keys"}, {{{"pads", 1}, {"melody", 2}, {"pitched", 2}, {"chromatic", 2}}}},
    {"filter",
     {"off", "lowpass", "highpass", "bandpass"},
     {{{"lp", 1}, {"low", 1}, {"hp", 2}, {"high", 2}, {"bp", 3}, {"band", 3}}}},
    {"play", {"gate", "oneshot", "loop"}, {{{"shot", 1}, {"full", 1}, {"trigger", 1}, {"oneshot", 1}}}},
    {"stutter", {"off", "1/8", "1/16", "1/32", "1/8t", "1/16t"}, {{{"0", 0}, {"none", 0}}}},
    {"wobble_rate", {"1/1", "1/2", "1/4", "1/8", "1/16", "1/4t"}, {}},
};

}  // namespace

std::optional<double> enum_value(std::string_view name, std::string_view text) {
  const std::string t = normal(text);
  for (const Words& w : k_words) {
    if (w.name != name) continue;
    // Unused slots are skipped before comparing, since a text like "-" normalises to nothing and
    // would otherwise match the first empty alias and give 0.
    for (const Alias& a : w.aliases)
      if (!a.word.empty() && normal(a.word) == t) return a.value;
    for (std::size_t i = 0; i < w.table.size(); ++i)
      if (!w.table[i].empty() && normal(w.table[i]) == t) return static_cast<double>(i);
    return std::nullopt;
  }
  return std::nullopt;
}

util::Result<double> row_text(const ParamSpec& row, std::string_view text) {
  // Digits are looked up as words too: "2" for filter fails, while "0" for stutter is an alias.
  if (const std::optional<double> v = enum_value(row.name, text)) return *v;
  return util::fail("parameter '" + std::string(row.name) + "' must be a number");
}

}  // namespace dsp::chop
