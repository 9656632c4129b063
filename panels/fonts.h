#pragma once
// The faces `theme::apply` loaded, for the painters of this module and of the app's widget kit
// (sources only: this header brings in the toolkit).

#include <imgui.h>

#include "panels/theme.h"

namespace panels::theme {

// Main thread. The toolkit's default face until `apply` ran.
ImFont* font(Face face) noexcept;
// The face of the weighted painter nearest to `weight` (the variable face's "wght" axis at 400,
// 510, 600, 650 and 700); without those instances the regular face below 550, else the bold.
ImFont* weighted_font(int weight) noexcept;
// The sloped face nearest to `weight` (the sloped variable face at 400 and 650); without those
// instances DejaVu Sans Oblique (its bold from 550), else the upright face of that weight.
ImFont* italic_font(int weight) noexcept;

}  // namespace panels::theme
