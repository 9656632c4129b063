/*
 * Turns an "fx_params" reply into typed rows and a row into its display text; the two readers at
 * the top give a fallback instead of throwing on a missing or mistyped member.
 */
#include "app/inspector/ext_params.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace app::inspector {
namespace {

double number_or(const nlohmann::json& o, const char* key, double fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string text_or_empty(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<ExtParam> read_param_list(const nlohmann::json& elements) {
  std::vector<ExtParam> rows;
  if (!elements.is_array()) return rows;
  rows.reserve(elements.size());
  for (const nlohmann::json& e : elements) {
    ExtParam row;
    if (e.is_object()) {
      row.name = text_or_empty(e, "name");
      row.value = number_or(e, "value", 0);
      row.min = number_or(e, "min", 0);
      row.max = number_or(e, "max", 1);
      row.default_value = number_or(e, "default", 0);
      row.unit = text_or_empty(e, "unit");
      row.text = text_or_empty(e, "text");
    }
    // A non-object element is pushed too, so row i stays element i of the reply.
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string ext_value_text(const ExtParam& row) {
  // The unit is left out here: 0.5 gives "0.500" even for a row with a unit.
  if (row.text.empty()) return fmt::format("{:.3f}", row.value);
  return row.unit.empty() ? row.text : row.text + " " + row.unit;
}

}  // namespace app::inspector
