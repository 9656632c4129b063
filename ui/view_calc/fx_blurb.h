#pragma once
// One-line descriptions of the built-in devices, the second line of their entries in the
// instrument and effect picker. Pure lookup; user-interface thread.

#include <optional>
#include <string_view>

namespace app::arrange {

// The description of the device type after the first ":" of a picker entry's id (exact,
// case-sensitive); none without a colon or for a type without one.
std::optional<std::string_view> fx_blurb(std::string_view entry_id) noexcept;

}  // namespace app::arrange
