/*
 * Turns the JSON rows of a hosted plugin into ExtParam records and converts a row's value to and
 * from text. Whether row.text is empty decides the route: without it the number is shown and typed
 * directly, with it the plugin's wording leads and only a typed percent is read here.
 */
#include "app/features/inspector/ext_params.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/kit/inspector/param_units.h"
#include "engine/util/level_text.h"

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
    // A blank row is pushed for a non-object too, so rows[i] still belongs to elements[i].
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string ext_value_text(const ExtParam& row) {
  if (row.text.empty()) return fmt::format("{:.3f}", row.value);
  // Many plugins print a bare float ("-15.999999"): shown with its unit's usual decimals.
  std::string_view rest;
  const std::optional<double> number = util::leading_number(row.text, rest);
  // Only a finite number with nothing after it is reformatted; "Dark" or "3 voices" falls through
  // and keeps its wording.
  if (number && rest.empty() && std::isfinite(*number)) {
    if (row.unit.empty()) return panels::kit::show(units::k_plain, *number);
    if (row.unit == "%") return fmt::format("{:.0f} %", *number);
    return units::knob_text(row.unit, *number);
  }
  return row.unit.empty() ? row.text : row.text + " " + row.unit;
}

std::string ext_typed_text(const ExtParam& row) {
  if (row.text.empty()) return fmt::format("{:.3f}", row.value);
  return ext_value_text(row);
}

std::optional<double> read_ext_value(const ExtParam& row, std::string_view text) {
  std::string_view rest;
  const std::optional<double> v = util::leading_number(text, rest);
  // The negated comparison also turns away NaN bounds; std::clamp below needs min <= max.
  if (!v || !std::isfinite(*v) || !(row.max >= row.min)) return std::nullopt;
  if (row.text.empty()) {
    if (!rest.empty()) return std::nullopt;
    return std::clamp(*v, row.min, row.max);
  }
  if (rest != "%") return std::nullopt;  // the plugin's own words, read by the plugin
  // A percent runs over the row's range: with min -24 and max 24, "75%" gives -24 + 0.75 * 48 =
  // 12, and "150%" is clamped to 24.
  return std::clamp(row.min + *v / 100 * (row.max - row.min), row.min, row.max);
}

}  // namespace app::inspector
