/*
 * Draws a search field and edits the caller's string within a single call per frame. The
 * background and icon go down first, then a transparent ImGui input, then the accent outline and
 * clear button, which depend on what the input did. Typing and clearing both report through the
 * same changed flag.
 */
#include "app/kit/widgets/search_box.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"

namespace app::widgets {

SearchResponse search_box(std::string_view id, panels::Rect rect, std::string& text, std::string_view hint,
                          bool take_focus) {
  namespace theme = panels::theme;
  constexpr theme::Color k_fill = theme::rgb(18, 19, 21), k_edge = theme::rgb(10, 11, 12);
  constexpr theme::Color k_muted = theme::rgb(110, 117, 127), k_hover = theme::rgb(217, 220, 225);
  SearchResponse out;
  ImDrawList* p = painter();
  const float mid = (rect.top + rect.bottom) * 0.5f;
  p->AddRectFilled(v2(rect.left, rect.top), v2(rect.right, rect.bottom), col(k_fill), 3);
  // The outlines lie on whole pixels wherever the caller's rectangle does not.
  hairline_outline(p, rect, col(k_edge), 3);
  paint_icon(p, static_cast<int>(Icon::Search), {rect.left + 5, mid - 8, rect.left + 21, mid + 8}, k_muted);

  // The frameless field from 24 points in to 22 before the right edge, over the full height.
  const panels::Rect field{rect.left + 24, rect.top, std::max(rect.left + 25, rect.right - 22), rect.bottom};
  {
    views::TextSizeScope size(12);
    // Centres the line of text by padding: a field 24 high with a font size of 12 gets 6 above and
    // below. A field lower than the text gets 0.
    const float pad_y = std::max(0.0f, (field.height() - ImGui::GetFontSize()) / 2);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, pad_y));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, col(k_muted));  // the hint
    ImGui::SetCursorScreenPos(v2(field.left, field.top));
    ImGui::SetNextItemWidth(field.width());
    // Applies to the next item submitted, so it has to come before the input.
    if (take_focus) ImGui::SetKeyboardFocusHere();
    // The ## prefix keeps the label invisible while the id still tells fields apart.
    const std::string label = "##" + std::string(id);
    const std::string hint_text(hint);
    if (ImGui::InputTextWithHint(label.c_str(), hint_text.c_str(), &text)) out.changed = true;
    // Refers to the last item submitted, so it must be read before the clear button is sensed.
    out.active = ImGui::IsItemActive();
    // The counts must match the four colours and two style variables pushed above.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
  }
  if (out.active) hairline_outline(p, rect, col(theme::k_accent, 178), 3);

  // Tested after the input has run, so the button appears in the same frame as the first
  // character. It spans 19 to 3 points from the right edge, within the 22 the field leaves free.
  if (!text.empty()) {
    const panels::Rect clear{rect.right - 3 - 16, mid - 8, rect.right - 3, mid + 8};
    const Response r = sense(std::string(id) + "_clear", clear);
    paint_icon(p, static_cast<int>(Icon::Close), clear, r.hovered ? k_hover : k_muted);
    if (r.clicked) {
      text.clear();
      out.changed = true;
    }
  }
  return out;
}

}  // namespace app::widgets
