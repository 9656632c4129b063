/*
 * Typed lookups share one key search and turn a command's JSON arguments into optionals, and a
 * small writer keeps non-finite numbers out of results.
 */
#include "engine/commands/args.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace commands {

namespace {

const Json* find(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> arg_str(const Json& args, std::string_view key) {
  const Json* v = find(args, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<double> arg_f64(const Json& args, std::string_view key) {
  const Json* v = find(args, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  // An integer passes is_number as well, so 3 comes back as 3.0.
  return v->get<double>();
}

std::optional<bool> arg_bool(const Json& args, std::string_view key) {
  const Json* v = find(args, key);
  if (v == nullptr || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// JSON has no way to write NaN or infinity.
Json num(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace commands
