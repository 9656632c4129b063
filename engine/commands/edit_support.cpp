#include "engine/commands/edit_support.h"

#include <nlohmann/json.hpp>

#include "engine/commands/args.h"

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

Json rounded(double v, int places) {
  const double scale = std::pow(10.0, places);
  const double r = std::round(v * scale) / scale;
  if (!std::isfinite(r)) return nullptr;
  return r;
}

}  // namespace commands::support
