#include "engine/catalog/args.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/dsp/chop/enum_value.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tune/keys.h"
#include "engine/dsp/vocal_rhythm/texts.h"
#include "engine/dsp/vocoder/notes.h"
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

std::optional<std::uint64_t> arg_whole(const Json& args, std::string_view key) {
  const Json* v = arg_member(args, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    const std::int64_t i = v->get<std::int64_t>();
    if (i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(i);
  }
  const double d = v->get<double>();
  if (!(d >= 0) || !std::isfinite(d) || d != std::floor(d)) return std::nullopt;
  return d >= 0x1p64 ? UINT64_MAX : static_cast<std::uint64_t>(d);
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

namespace {

using TextReader = std::optional<util::Result<double>> (*)(std::string_view name, std::string_view text);

// The "params" object read member by member; a text goes to `read_text`, which answers with a
// number, an error that ends the reading, or nothing (no number). With `rows`, the device reads
// by its own rows only: a name none of them has ends the reading with `read_text`'s answer to
// it, whatever the value.
util::Result<std::optional<dsp::ParamMap>> read_params(const Json& args, TextReader read_text,
                                                       std::span<const dsp::ParamSpec> rows = {}) {
  const Json* params = arg_member(args, "params");
  if (params == nullptr || params->is_null()) return std::optional<dsp::ParamMap>();
  if (!params->is_object()) return util::fail("'params' must be an object of name → number");

  dsp::ParamMap out;
  // JSON objects keep their members in byte order of the names, so the first problem reported
  // is that of the first name in that order.
  for (const auto& [name, value] : params->items()) {
    const auto named = [&key = name](const dsp::ParamSpec& row) { return row.name == key; };
    if (!rows.empty() && !value.is_string() && std::none_of(rows.begin(), rows.end(), named)) {
      if (auto read = read_text(name, ""); read && !*read) return util::fail(read->error());
    }
    std::optional<double> number;
    if (value.is_number()) {
      // JSON text cannot carry a NaN, but a value built in code can; none reaches a device.
      if (const double d = value.get<double>(); !std::isnan(d)) number = d;
    } else if (value.is_boolean()) {
      number = value.get<bool>() ? 1.0 : 0.0;
    } else if (value.is_string()) {
      if (auto read = read_text(name, value.get_ref<const std::string&>())) {
        if (!*read) return util::fail(read->error());
        number = read->value();
      }
    }
    if (!number) return util::fail("parameter '" + name + "' must be a number");
    out.emplace(name, *number);
  }
  return std::optional<dsp::ParamMap>(std::move(out));
}

// The families' choice words first, the first answer winning, then Tide's texts (a name Tide
// lacks is no answer).
std::optional<util::Result<double>> family_text(std::string_view name, std::string_view text) {
  for (auto lookup : {&dsp::tune::enum_value, &dsp::vocal_rhythm::enum_value, &dsp::vocoder::enum_value,
                      &dsp::chop::enum_value})
    if (const std::optional<double> v = lookup(name, text)) return util::Result<double>(*v);
  return dsp::tide::string_value(name, text);
}

}  // namespace

util::Result<std::optional<dsp::ParamMap>> arg_params(const Json& args) {
  return read_params(args, &family_text);
}

util::Result<std::optional<dsp::ParamMap>> device_params(std::string_view type, const Json& args) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(type);
  if (info != nullptr && info->read_text != nullptr) return read_params(args, info->read_text, info->params);
  return read_params(args, &family_text);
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

std::vector<std::string> json_strings(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const Json& item : list)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace commands
