#pragma once
// One row of a device's parameter table. Tables are static arrays of these; the row's
// position in its table is the index the realtime single-parameter path uses.

#include <span>
#include <string_view>

#include "engine/util/result.h"

namespace dsp {

struct ParamSpec;

// Reads a value given as text (a choice name, a switch word, a number with its unit) for
// `row`, or says why it cannot. Any thread.
using ParamText = util::Result<double> (*)(const ParamSpec& row, std::string_view text);

struct ParamSpec {
  std::string_view name;  // key in the parameter map; unique within a table
  double min = 0;
  double max = 0;
  double default_value = 0;  // always within min..max
  std::string_view unit;     // "" plain, "bool", "enum", "dB", "Hz", ... (may be empty)
  std::string_view help;     // one line; a choice row names its choices here
  // The device family's own reading of texts for this row, tried before the choices; none:
  // a text is one of the choices or refused.
  ParamText text = nullptr;
  // A choice row's names by value (0, 1, ...), as texts accept them and the catalogue lists
  // them; empty for the others.
  std::span<const std::string_view> choices = {};
};

// The value `text` gives `row`: through the row's own reader, else one of its choices
// (compared without letter case, spaces and "-" taken as "_"). The refusal names the row.
util::Result<double> param_text_value(const ParamSpec& row, std::string_view text);

}  // namespace dsp
