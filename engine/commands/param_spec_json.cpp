#include "engine/commands/param_spec_json.h"

#include <nlohmann/json.hpp>

#include "engine/dsp/param_spec.h"

namespace dsp {

nlohmann::json param_spec_json(const ParamSpec& row) {
  // A choice row names its choices in its help text.
  return {{"name", row.name}, {"min", row.min},  {"max", row.max}, {"default", row.default_value},
          {"unit", row.unit}, {"help", row.help}};
}

}  // namespace dsp
