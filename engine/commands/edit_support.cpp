#include "engine/commands/edit_support.h"

#include "engine/catalog/args.h"

namespace commands::support {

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
