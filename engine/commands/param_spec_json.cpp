#include "engine/commands/param_spec_json.h"

#include <nlohmann/json.hpp>

#include "engine/dsp/param_spec.h"

namespace dsp {

nlohmann::json param_spec_json(const ParamSpec& row) {
  nlohmann::json out = {{"name", row.name}, {"min", row.min},
                        {"max", row.max},   {"default", row.default_value},
                        {"unit", row.unit}, {"help", row.help}};
  if (!row.choices.empty()) out["choices"] = row.choices;
  return out;
}

}  // namespace dsp
