#pragma once
// The main window's icon: a PNG built into the program, and its pixels as the window takes them.

#include <cstdint>
#include <optional>
#include <span>

#include "app/kit/shell/shell.h"

namespace app::shell {

// The icon's PNG bytes as built in.
std::span<const std::uint8_t> window_icon_png();
// The icon decoded to 8-bit RGBA; none when it does not decode (the window then has no icon).
std::optional<Image> window_icon();

}  // namespace app::shell
