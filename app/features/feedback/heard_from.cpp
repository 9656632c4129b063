/*
 * Places the answer chips by hand at screen positions, wraps them at the right edge and writes a
 * click back into the caller's answer.
 */
#include "app/features/feedback/heard_from.h"

#include <imgui.h>

#include <algorithm>

#include "app/kit/widgets/widgets.h"
#include "panels/widgets.h"
#include "ui/actions/context_menus.h"

namespace app::feedback_ui {

bool heard_from_chips(std::optional<std::string>& answer) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float left = origin.x;
  const float right = left + std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  constexpr float k_gap = 6, k_height = 26;
  float x = left, y = origin.y;
  bool changed = false;
  for (const menu::HeardFrom& h : menu::k_heard_from) {
    const float w = panels::widgets::text_width(h.label, 12.0f) + 22;
    // The first test keeps a chip wider than the whole row at the left edge instead of leaving an
    // empty row above it.
    if (x > left && x + w > right) {  // wrap
      x = left;
      y += k_height + k_gap;
    }
    const bool selected = answer && *answer == h.id;
    if (widgets::chip("heard" + std::string(h.id), {x, y, x + w, y + k_height}, h.label, selected).clicked) {
      answer = menu::heard_from_click(answer, h.id);
      changed = true;
    }
    x += w + k_gap;
  }
  // Puts the cursor at the bottom of the last row; the empty Dummy makes ImGui count that point in
  // the window's content.
  ImGui::SetCursorScreenPos(ImVec2(left, y + k_height));
  ImGui::Dummy(ImVec2(0, 0));
  return changed;
}

bool privacy_block(std::optional<std::string>& answer) {
  panels::widgets::caps_label("HOW DID YOU HEAR ABOUT TEMBRIX?  (OPTIONAL)");
  panels::widgets::space(2);
  return heard_from_chips(answer);
}

}  // namespace app::feedback_ui
