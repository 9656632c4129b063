/*
 * Tells JSON's number kinds apart: a parsed 7 gives 7, while -1, 7.0 and the text "7" give
 * nothing.
 */
#include "engine/commands/edit_support.h"

#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"

namespace commands::support {

std::optional<std::uint64_t> whole(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Values built from a C++ int are stored as signed even when positive.
  if (value.is_number_integer()) {
    const auto i = value.get<std::int64_t>();
    if (i >= 0) return static_cast<std::uint64_t>(i);
  }
  return std::nullopt;
}

}  // namespace commands::support
