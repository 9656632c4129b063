#pragma once
// A hosted plugin's parameter list as "fx_params" reports it, cached per device.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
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
// when the plugin gave a text, a text that is a bare number in its unit's usual decimals
// ("-16.0 dB", "10.0 ms", "0.00"), else the value with three decimals.
std::string ext_value_text(const ExtParam& row);

// A value typed on a row's bar. A row with the plugin's own text starts its field with the text
// shown beside the bar and reads a percent of its range ("35 %") itself; any other text
// ("-18 dB", "-18", "Dark") is the plugin's to read (read_ext_value gives none, and the text goes
// to the plugin as it is). A row without one types its value as the bar shows it ("0.25"). The
// field's starting text, and the typed text read back as the row's value, clamped to its range.
std::string ext_typed_text(const ExtParam& row);
std::optional<double> read_ext_value(const ExtParam& row, std::string_view text);

}  // namespace app::inspector
