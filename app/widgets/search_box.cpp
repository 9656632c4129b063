/*
 * Draws a rounded box with a search icon, a text field without a background of its own and, once
 * there is text, a clear button. The caller owns the text and calls this every frame; typing and
 * clearing both edit it in place and report it through the same changed flag.
 */
#include "app/widgets/search_box.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/widgets/draw.h"
#include "app/widgets/icons.h"
#include "app/widgets/widgets.h"

namespace app::widgets {

SearchResponse search_box(std::string_view id, panels::Rect rect, std::string& text, std::string_view hint,
                          bool take_focus) {
  namespace theme = panels::theme;
  constexpr float icon_room = 22, clear_room = 22;
  SearchResponse out;
  ImDrawList* p = painter();
  const float h = rect.height();
  p->AddRectFilled(v2(rect.left, rect.top), v2(rect.right, rect.bottom), col(theme::k_chip), 4);

  // With the box from 0 to 200, the field spans 22 to 194 while empty and 22 to 178 beside the
  // clear button.
  const float field_right = rect.right - (text.empty() ? 6 : clear_room);
  // Padding makes the field as tall as the box: height 24 with a 14 pixel font gives 5 above and
  // below.
  const float pad_y = std::max(0.0f, (h - ImGui::GetFontSize()) / 2);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, pad_y));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
  ImGui::SetCursorScreenPos(v2(rect.left + icon_room, rect.top));
  // ImGui reads zero or negative widths as special requests, hence the floor of 1.
  ImGui::SetNextItemWidth(std::max(1.0f, field_right - rect.left - icon_room));
  if (take_focus) ImGui::SetKeyboardFocusHere();
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s", text.c_str());
  const std::string label = "##" + std::string(id);
  const std::string hint_text(hint);
  if (ImGui::InputTextWithHint(label.c_str(), hint_text.c_str(), buf, sizeof buf)) {
    text = buf;
    out.changed = true;
  }
  // Refers to the last item submitted, so it must be read before the clear button adds another.
  out.active = ImGui::IsItemActive();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar();

  const float icon = std::min(14.0f, h - 6);
  const float icon_top = rect.top + (h - icon) / 2;
  paint_icon(p, static_cast<int>(Icon::Search),
             {rect.left + 5, icon_top, rect.left + 5 + icon, icon_top + icon}, theme::k_text_dim);
  if (!text.empty()) {
    // Starts 2 pixels right of the field's end, so the two do not overlap.
    const panels::Rect clear{rect.right - clear_room + 2, icon_top, rect.right - clear_room + 2 + icon,
                             icon_top + icon};
    if (icon_button(std::string(id) + "_clear", clear, static_cast<int>(Icon::Close), false).clicked) {
      text.clear();
      out.changed = true;
    }
  }
  return out;
}

}  // namespace app::widgets
