#pragma once
// The JSON form of a parameter table row, as the device commands list parameters.

#include <nlohmann/json_fwd.hpp>

namespace dsp {

struct ParamSpec;

// {"name", "min", "max", "default", "unit", "help"}, taken from the row as they are.
nlohmann::json param_spec_json(const ParamSpec& row);

}  // namespace dsp
