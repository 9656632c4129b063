#pragma once
// One row of a device's parameter table. Tables are static arrays of these; the row's
// position in its table is the index the realtime single-parameter path uses.

#include <string_view>

namespace dsp {

struct ParamSpec {
  std::string_view name;  // key in the parameter map; unique within a table
  double min = 0;
  double max = 0;
  double default_value = 0;  // always within min..max
  std::string_view unit;     // "" plain, "bool", "enum", "dB", "Hz", ... (may be empty)
  std::string_view help;     // one line; a choice row names its choices here
};

}  // namespace dsp
