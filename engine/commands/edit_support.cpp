#include "engine/commands/edit_support.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "engine/commands/args.h"
#include "engine/dsp/registry.h"
#include "engine/util/ascii.h"

namespace commands::support {

const Json* member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::optional<std::string> text(const Json& args, std::string_view key) { return arg_str(args, key); }

util::Result<std::string> req_text(const Json& args, std::string_view key) { return req_str(args, key); }

std::optional<double> number(const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (std::isnan(d)) return std::nullopt;
  return d;
}

util::Result<double> req_number(const Json& args, std::string_view key) {
  auto v = number(args, key);
  if (!v) return util::fail("missing number '" + std::string(key) + "'");
  return *v;
}

std::optional<bool> boolean(const Json& args, std::string_view key) { return arg_bool(args, key); }

std::optional<std::uint64_t> whole(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto i = value.get<std::int64_t>();
    if (i >= 0) return static_cast<std::uint64_t>(i);
  }
  return std::nullopt;
}

namespace {

// A choice row's help names its choices as "0 stereo, 1 left, 2 right".
std::optional<double> choice_value(std::string_view help, std::string_view wanted) {
  const std::string want = util::ascii_lower(wanted);
  std::size_t pos = 0;
  while (pos <= help.size()) {
    std::size_t end = help.find(',', pos);
    if (end == std::string_view::npos) end = help.size();
    std::string_view item = help.substr(pos, end - pos);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const std::size_t space = item.find(' ');
    if (space != std::string_view::npos && space > 0) {
      const std::string_view digits = item.substr(0, space);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::string_view label = item.substr(space + 1);
        while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
        if (util::ascii_lower(label) == want) return std::stod(std::string(digits));
      }
    }
    pos = end + 1;
  }
  return std::nullopt;
}

}  // namespace

util::Result<std::optional<dsp::ParamMap>> params(const Json& args, std::string_view type) {
  const Json* v = member(args, "params");
  if (v == nullptr || v->is_null()) return std::optional<dsp::ParamMap>{};
  if (!v->is_object()) return util::fail("'params' must be an object of name → number");
  const dsp::BuiltinInfo* info = type.empty() ? nullptr : dsp::builtin_info(type);
  dsp::ParamMap out;
  for (const auto& [name, value] : v->items()) {
    if (value.is_number()) {
      const double d = value.get<double>();
      if (std::isnan(d)) return util::fail("parameter '" + name + "' must be a number");
      out.insert_or_assign(name, d);
      continue;
    }
    if (value.is_string() && info != nullptr) {
      auto row = std::find_if(info->params.begin(), info->params.end(),
                              [&](const dsp::ParamSpec& r) { return r.name == name; });
      if (row != info->params.end() && row->unit == "enum") {
        if (auto c = choice_value(row->help, value.get_ref<const std::string&>())) {
          out.insert_or_assign(name, *c);
          continue;
        }
        return util::fail("parameter '" + name + "' has no choice '" + value.get<std::string>() +
                          "': " + std::string(row->help));
      }
    }
    return util::fail("parameter '" + name + "' must be a number");
  }
  return std::optional<dsp::ParamMap>(std::move(out));
}

Json rounded(double v, int places) {
  const double scale = std::pow(10.0, places);
  const double r = std::round(v * scale) / scale;
  if (!std::isfinite(r)) return nullptr;
  return r;
}

}  // namespace commands::support
