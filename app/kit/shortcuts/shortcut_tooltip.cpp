/*
 * Measures and paints a title followed by key caps, and opens an action's tooltip while its
 * control is hovered.
 */
#include "app/kit/shortcuts/shortcut_tooltip.h"

#include <imgui.h>

#include "app/kit/cloud/hover_tooltip.h"
#include "app/kit/widgets/widgets.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::shortcuts {

float shortcut_strip_width(const std::vector<std::string>& keys) {
  if (keys.empty()) return 0;
  float w = 4;
  // Each cap brings its own gap of 3, so caps 20 and 30 wide give 4 + 23 + 33 = 60.
  for (const std::string& k : keys) w += widgets::tag_pill_width(k) + 3;
  return w;
}

void shortcut_tooltip_row(std::string_view title, const std::vector<std::string>& keys) {
  namespace pw = panels::widgets;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float tw = pw::text_width(title, 12);
  pw::paint_text(ImGui::GetWindowDrawList(), pw::k_left_center, title, panels::theme::k_text,
                 {at.x, at.y + 9}, 12);
  const float strip = shortcut_strip_width(keys);
  const float left = at.x + tw + 8;
  // The last key first, its right end at the strip's right edge.
  widgets::key_caps(keys, left + strip, at.y + 9);
  // Text painted through the draw list takes up no layout space, so this item claims the row's
  // full width and height.
  ImGui::Dummy(ImVec2(tw + 8 + strip, 18));
}

void hover_with_shortcut(const widgets::Response& r, std::string_view id) {
  if (!r.hovered) return;
  const Action* a = find_action(id);
  // Looked up before the tooltip begins, so an unknown id opens no empty one.
  if (a == nullptr) return;
  ::app::widgets::begin_tooltip();
  editor::hover_tooltip_body(a->title, shortcut_keys(id), a->description);
  ImGui::EndTooltip();
}

}  // namespace app::shortcuts
