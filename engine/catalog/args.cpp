#include "engine/catalog/args.h"

#include <cmath>

#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/vocal_rhythm/texts.h"

namespace commands {

namespace {

using Json = nlohmann::json;

const Json* member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// A choice name given as text, as the device families read it for this parameter: first the
// vocal tune, vocal rhythm, vocoder and chop families, then the Tide synth, whose refusal ends
// the reading with its own words. Of those families the vocal rhythm devices (their mode,
// stereo and switch words, step patterns) and the Tide (its choice names, on/off words and
// numbers) read texts so far; other texts are reported as not a number.
std::optional<util::Result<double>> text_param_value(std::string_view name, std::string_view text) {
  if (const std::optional<double> v = dsp::vocal_rhythm::enum_value(name, text))
    return util::Result<double>(*v);
  return dsp::tide::string_value(name, text);
}

}  // namespace

util::Result<std::string> req_str(const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  if (v == nullptr || !v->is_string()) return util::fail("missing '" + std::string(key) + "'");
  return v->get<std::string>();
}

util::Result<double> req_f64(const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  if (v == nullptr || !v->is_number()) return util::fail("missing number '" + std::string(key) + "'");
  return v->get<double>();
}

util::Result<std::optional<dsp::ParamMap>> arg_params(const Json& args) {
  const Json* params = member(args, "params");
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
      if (auto found = text_param_value(name, value.get_ref<const std::string&>())) {
        if (!found->ok()) return util::fail(found->error());
        number = found->value();
      }
    }
    if (!number) return util::fail("parameter '" + name + "' must be a number");
    out.emplace(name, *number);
  }
  return std::optional<dsp::ParamMap>(std::move(out));
}

std::optional<std::set<std::uint64_t>> arg_notes(const Json& args) {
  const Json* notes = member(args, "notes");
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

}  // namespace commands
