#pragma once
// The two one-line conversions every painter of the window uses: a point and a packed colour
// in the toolkit's forms. Include only from sources that draw with the toolkit.

#include <imgui.h>

#include "panels/theme.h"

namespace app::widgets {

inline ImVec2 v2(float x, float y) { return ImVec2(x, y); }
inline ImU32 col(panels::theme::Color c) { return panels::theme::packed(c); }
// `c` with an alpha of 0..255.
inline ImU32 col(panels::theme::Color c, int alpha) {
  c.a = static_cast<std::uint8_t>(alpha);
  return panels::theme::packed(c);
}

// A popup card from x `l` to `r` and y `top` to `top + h`: a soft shadow dropped 14 points,
// then the fill and a 1-point outline, corners of 9.
inline void popup_card(ImDrawList* p, float l, float top, float r, float h, panels::theme::Color fill,
                       panels::theme::Color outline) {
  for (int i = 4; i >= 1; --i) {
    const float grow = 2.0f + 8.0f * static_cast<float>(i);
    p->AddRectFilled(ImVec2(l - grow, top + 14 - grow), ImVec2(r + grow, top + h + 14 + grow),
                     IM_COL32(0, 0, 0, 170 / 6), 9 + grow);
  }
  p->AddRectFilled(ImVec2(l, top), ImVec2(r, top + h), col(fill), 9);
  p->AddRect(ImVec2(l, top), ImVec2(r, top + h), col(outline), 9, 0, 1);
}

}  // namespace app::widgets
