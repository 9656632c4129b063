/*
 * Strokes a rectangle's outline after rounding each edge separately, so fractional edges land on
 * whole pixels.
 */
#include "panels/hairline.h"

#include <imgui.h>

namespace panels {

void hairline_outline(ImDrawList* painter, const Rect& r, std::uint32_t colour, float radius) {
  painter->AddRect(ImVec2(hairline_at(r.left), hairline_at(r.top)),
                   ImVec2(hairline_at(r.right), hairline_at(r.bottom)), colour, radius);
}

}  // namespace panels
