#pragma once
// The two one-line conversions every painter of the window uses: a point and a packed colour
// in the toolkit's forms. Include only from sources that draw with the toolkit.

#include <imgui.h>

#include "panels/theme.h"

namespace app::widgets {

inline ImVec2 v2(float x, float y) { return ImVec2(x, y); }
inline ImU32 col(panels::theme::Color c) { return panels::theme::packed(c); }

}  // namespace app::widgets
