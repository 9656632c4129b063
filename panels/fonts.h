#pragma once
// The faces `theme::apply` loaded, for the painters of this module and of the app's widget kit
// (sources only: this header brings in the toolkit).

#include <imgui.h>

#include "panels/theme.h"

namespace panels::theme {

// Main thread. The toolkit's default face until `apply` ran.
ImFont* font(Face face) noexcept;
// The face of the weighted painter nearest to `weight` (the variable face's "wght" axis at 400,
// 510, 600 and 700); without those instances the regular face below 550, else the bold.
ImFont* weighted_font(int weight) noexcept;
// The sloped proportional face (DejaVu Sans Oblique, or its bold); the upright regular or bold
// face when it is not installed.
ImFont* italic_font(bool bold) noexcept;

}  // namespace panels::theme
