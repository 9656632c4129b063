#pragma once
// The faces `theme::apply` loaded, for the painters of this module and of the app's widget kit
// (sources only: this header brings in the toolkit).

#include <imgui.h>

#include "panels/theme.h"

namespace panels::theme {

// Main thread. The toolkit's default face until `apply` ran.
ImFont* font(Face face) noexcept;

}  // namespace panels::theme
