/*
 * Turns the JSON text of a description into a Desc, or into an error message. The strict parser
 * runs first; then a record, written as an object or as an array, is laid out in a fixed field
 * order, and typed readers convert each slot. A reader that meets a broken rule throws, and
 * parse_desc turns that into a failed result, so callers get a message and not this exception.
 */
#include "sandbox/desc.h"

#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "sandbox/strict_json.h"

namespace sandbox {
namespace {

using nlohmann::json;

// Raised inside the reader for a description that breaks its rules; caught at parse_desc.
struct Bad {
  std::string message;
};

// The fields of a record, in their order; `required` fields must be present.
struct Field {
  const char* key;
  bool required;
};

// The value of each field of `value` (an object, or an array of the fields in order): null
// when absent. Fails on a missing required field or another shape.
std::vector<const json*> fields(const json& value, std::span<const Field> spec, const char* what) {
  // The pointers refer into `value`, which must outlive them. Object keys outside the spec are
  // ignored.
  std::vector<const json*> out(spec.size(), nullptr);
  if (value.is_object()) {
    for (std::size_t i = 0; i < spec.size(); ++i) {
      const auto it = value.find(spec[i].key);
      if (it != value.end()) out[i] = &*it;
    }
  } else if (value.is_array()) {
    if (value.size() > spec.size())
      throw Bad{
          fmt::format("invalid length {}, expected {} with {} elements", value.size(), what, spec.size())};
    // A short array leaves its last slots null: ["gain", 0, 1, 0.5] is a full parameter without
    // unit or help.
    for (std::size_t i = 0; i < value.size(); ++i) out[i] = &value[i];
  } else {
    throw Bad{fmt::format("invalid type: {}, expected {}", value.type_name(), what)};
  }
  // An explicit JSON null counts as present here and is refused later by the field's reader.
  for (std::size_t i = 0; i < spec.size(); ++i)
    if (spec[i].required && out[i] == nullptr) throw Bad{fmt::format("missing field `{}`", spec[i].key)};
  return out;
}

std::uint32_t read_u32(const json* v, const char* key) {
  // Reached only for an optional field, so a missing latency reads as 0.
  if (v == nullptr) return 0;
  // Negative numbers and fractions fail the first test, and 4294967296 fails the second.
  if (!v->is_number_unsigned() || v->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    throw Bad{fmt::format("invalid value for `{}`: expected an integer from 0 to 4294967295", key)};
  return static_cast<std::uint32_t>(v->get<std::uint64_t>());
}

std::string read_text(const json* v, const char* key) {
  if (v == nullptr) return {};
  if (!v->is_string())
    throw Bad{fmt::format("invalid type: {}, expected a string for `{}`", v->type_name(), key)};
  return v->get<std::string>();
}

// Has no case for an absent value, so it may be used only for fields marked required.
double read_number(const json* v, const char* key) {
  if (!v->is_number())
    throw Bad{fmt::format("invalid type: {}, expected a number for `{}`", v->type_name(), key)};
  return v->get<double>();
}

// The order is part of the format and matches the indices used by the readers, so change both
// together. In array form latency cannot be skipped: [1, "a", "b", []] puts the list in its slot
// and fails for missing `params`.
constexpr Field k_desc_fields[] = {
    {"abi", true}, {"name", true}, {"kind", true}, {"latency", false}, {"params", true}};
constexpr Field k_param_fields[] = {{"name", true},    {"min", true},   {"max", true},
                                    {"default", true}, {"unit", false}, {"help", false}};

ParamDesc read_param(const json& value) {
  const auto f = fields(value, k_param_fields, "struct ParamDesc");
  ParamDesc p;
  p.name = read_text(f[0], "name");
  p.min = read_number(f[1], "min");
  p.max = read_number(f[2], "max");
  p.default_value = read_number(f[3], "default");
  p.unit = read_text(f[4], "unit");
  p.help = read_text(f[5], "help");
  return p;
}

}  // namespace

util::Result<Desc> parse_desc(std::string_view text) {
  auto parsed = parse_strict(text);
  if (!parsed) return util::fail(parsed.error());
  // The field pointers below point into the parsed document, which lives until the function
  // returns.
  const json& value = *parsed;
  try {
    const auto f = fields(value, k_desc_fields, "struct Desc");
    Desc desc;
    desc.abi = read_u32(f[0], "abi");
    desc.name = read_text(f[1], "name");
    desc.kind = read_text(f[2], "kind");
    desc.latency = read_u32(f[3], "latency");
    // The slot cannot be null, since `params` is required. An empty list is accepted.
    if (!f[4]->is_array())
      return util::fail(fmt::format("invalid type: {}, expected a sequence for `params`", f[4]->type_name()));
    desc.params.reserve(f[4]->size());
    for (const json& p : *f[4]) desc.params.push_back(read_param(p));
    return desc;
  } catch (const Bad& bad) {
    return util::fail(bad.message);
  }
}

}  // namespace sandbox
