#pragma once
// A hosted plugin's parameter list as "fx_params" reports it, cached per device.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace app::inspector {

struct ExtParam {
  std::string name;
  std::string unit;
  std::string text;  // the plugin's own rendering of the value
  double value = 0;
  double min = 0;
  double max = 1;
  double default_value = 0;
};

struct ExtParamList {
  std::uint64_t generation = 0;  // the snapshot generation the request was sent at
  double fetched_at = 0;         // frame time of the reply
  std::vector<ExtParam> rows;
};

// The rows of a JSON array of parameter objects; a missing or mistyped member takes its
// default (texts empty, value 0, min 0, max 1, default 0), a non-object element a blank row.
std::vector<ExtParam> read_param_list(const nlohmann::json& elements);

// The text shown beside a row's bar: "<text> <unit>" (or the text alone without a unit)
// when the plugin gave a text, else the value with three decimals.
std::string ext_value_text(const ExtParam& row);

}  // namespace app::inspector
