/*
 * Lays out and paints a one-line field box, then opens a child area over its inner rectangle and
 * hands the callback that area together with the whole frame.
 */
#include "app/kit/widgets/field_frame.h"

#include <imgui.h>

#include <algorithm>

#include "app/kit/widgets/draw.h"
#include "panels/theme.h"

namespace app::widgets {

panels::Rect field_frame_rect(float top, float left, float width) noexcept {
  return {left, top, left + width, top + 28};
}

panels::Rect field_inner_rect(panels::Rect f) noexcept {
  // The right edge never falls left of the left one: a frame from 10 to 16 gives 14 to 14, width
  // 0, which field_frame then skips.
  return {f.left + 4, f.top + 3, std::max(f.right - 4, f.left + 4), f.bottom - 3};
}

void paint_field_box(panels::Rect box) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom),
                   panels::theme::packed(panels::theme::rgb(0x12, 0x13, 0x15)), 3);
  hairline_outline(p, box, panels::theme::packed(panels::theme::rgb(0x0a, 0x0b, 0x0c)), 3);
}

void field_frame(const char* id, float top, float left, float width,
                 const std::function<void(const FieldArea&)>& draw) {
  const panels::Rect frame = field_frame_rect(top, left, width);
  paint_field_box(frame);
  const panels::Rect inner = field_inner_rect(frame);
  if (inner.width() <= 0) return;
  views::child_area(id, inner, [&](const views::Area& area) {
    // The scale is relative to the font's own size, so a 16-point font gets 0.75.
    ImGui::SetWindowFontScale(12.0f / std::max(ImGui::GetFont()->FontSize, 1.0f));
    draw(FieldArea{area, frame});
  });
}

}  // namespace app::widgets
