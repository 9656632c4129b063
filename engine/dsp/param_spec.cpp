/*
 * Maps a text to a parameter's number by comparing normalised spellings and taking the matching
 * choice's position as the value.
 */
#include "engine/dsp/param_spec.h"

#include <string>

#include "engine/util/ascii.h"

namespace dsp {

namespace {

// " Two-Step " becomes "two_step"; trimming comes first, or the outer spaces would turn into
// underscores.
std::string choice_key(std::string_view text) {
  std::string out = util::ascii_lower(std::string(util::trim_ascii(text)));
  for (char& c : out)
    if (c == ' ' || c == '-') c = '_';
  return out;
}

}  // namespace

util::Result<double> param_text_value(const ParamSpec& row, std::string_view text) {
  // The reader's answer is final, a refusal included: the choices are not tried after it.
  if (row.text != nullptr) return row.text(row, text);
  const std::string key = choice_key(text);
  for (std::size_t i = 0; i < row.choices.size(); ++i) {
    if (choice_key(row.choices[i]) == key) return static_cast<double>(i);
  }
  if (row.choices.empty()) return util::fail("parameter '" + std::string(row.name) + "' must be a number");
  std::string names;
  for (const std::string_view choice : row.choices) {
    if (!names.empty()) names += ", ";
    names += choice;
  }
  return util::fail("parameter '" + std::string(row.name) + "' takes a number or one of: " + names);
}

}  // namespace dsp
