#include "engine/catalog/args.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/registry.h"
#include "engine/util/unicode.h"

namespace commands {

using Json = nlohmann::json;

const Json* arg_member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::optional<std::string> arg_str(const Json& args, std::string_view key, Blank blank) {
  const Json* v = arg_member(args, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  const std::string& s = v->get_ref<const std::string&>();
  if (blank == Blank::empty_absent && s.empty()) return std::nullopt;
  if (blank == Blank::absent && util::unicode_trim(s).empty()) return std::nullopt;
  return s;
}

std::optional<double> arg_f64(const Json& args, std::string_view key) {
  const Json* v = arg_member(args, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (std::isnan(d)) return std::nullopt;
  return d;
}

std::optional<bool> arg_bool(const Json& args, std::string_view key) {
  const Json* v = arg_member(args, key);
  if (v == nullptr || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

util::Result<std::string> req_str(const Json& args, std::string_view key) {
  auto v = arg_str(args, key);
  if (!v) return util::fail("missing '" + std::string(key) + "'");
  return std::move(*v);
}

util::Result<double> req_f64(const Json& args, std::string_view key) {
  auto v = arg_f64(args, key);
  if (!v) return util::fail("missing number '" + std::string(key) + "'");
  return *v;
}

util::Result<std::optional<dsp::ParamMap>> builtin_params(const Json& args, std::string_view type) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(util::unicode_lower(type));
  if (info == nullptr) return arg_params(args, {});
  return arg_params(args, info->params, info->display);
}

util::Result<std::optional<dsp::ParamMap>> arg_params(const Json& args, std::span<const dsp::ParamSpec> rows,
                                                      std::string_view owner) {
  const Json* params = arg_member(args, "params");
  if (params == nullptr || params->is_null()) return std::optional<dsp::ParamMap>();
  if (!params->is_object()) return util::fail("'params' must be an object of name → number");

  dsp::ParamMap out;
  // JSON objects keep their members in byte order of the names, so the first problem reported
  // is that of the first name in that order.
  for (const auto& [name, value] : params->items()) {
    std::optional<double> number;
    if (value.is_number()) {
      // JSON text cannot carry a NaN, but a value built in code can; none reaches a device.
      if (const double d = value.get<double>(); !std::isnan(d)) number = d;
    } else if (value.is_boolean()) {
      number = value.get<bool>() ? 1.0 : 0.0;
    } else if (value.is_string()) {
      // clang 14 cannot capture a structured binding, so the lambda gets its own name for it.
      const auto row = std::find_if(rows.begin(), rows.end(),
                                    [&key = name](const dsp::ParamSpec& r) { return r.name == key; });
      if (row != rows.end()) {
        auto read = dsp::param_text_value(*row, value.get_ref<const std::string&>());
        if (!read) return util::fail(read.error());
        number = read.value();
      } else if (!owner.empty() && !rows.empty()) {
        // The name is checked before its value: a misspelt name is no badly written number.
        return util::fail(std::string(owner) + " has no parameter '" + name + "'");
      }
    }
    if (!number) return util::fail("parameter '" + name + "' must be a number");
    out.emplace(name, *number);
  }
  return std::optional<dsp::ParamMap>(std::move(out));
}

std::optional<std::set<std::uint64_t>> arg_notes(const Json& args) {
  const Json* notes = arg_member(args, "notes");
  if (notes == nullptr || !notes->is_array()) return std::nullopt;
  std::set<std::uint64_t> out;
  for (const Json& n : *notes) {
    // Parsed text stores every non-negative integer as unsigned; values built in code may hold
    // one as signed, and it is the same index.
    if (n.is_number_unsigned()) {
      out.insert(n.get<std::uint64_t>());
    } else if (n.is_number_integer() && n.get<std::int64_t>() >= 0) {
      out.insert(static_cast<std::uint64_t>(n.get<std::int64_t>()));
    }
  }
  return out;
}

Json num(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace commands
