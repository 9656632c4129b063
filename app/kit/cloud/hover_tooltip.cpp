#include "app/kit/cloud/hover_tooltip.h"

#include <imgui.h>

#include <algorithm>

#include "app/kit/shortcuts/shortcut_tooltip.h"
#include "app/kit/views/context_states.h"
#include "panels/widgets.h"

namespace app::editor {

// The tooltip drawn last is kept by the window's toolkit context.
const DrawnTooltip& last_drawn_tooltip() { return ::app::views::context_states().of<DrawnTooltip>(); }

void hover_tooltip_body(std::string_view title, const std::vector<std::string>& keys,
                        std::string_view explanation) {
  ::app::views::context_states().of<DrawnTooltip>() =
      DrawnTooltip{std::string(title), std::string(explanation), ImGui::GetFrameCount()};
  // The spacing is pushed and popped here, so nothing outside the tooltip sees it.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3));
  const float left = ImGui::GetCursorScreenPos().x;
  ImGui::BeginGroup();
  shortcuts::shortcut_tooltip_row(title, keys);
  ImGui::EndGroup();
  if (!explanation.empty()) {
    // Wrapped at 280 points; the limit never cuts into the title row, so a wider row widens the
    // column to its own width.
    const float width = std::max(280.0f, ImGui::GetItemRectMax().x - left);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const panels::theme::Color grey = panels::theme::k_text_dim;
    const float h = panels::widgets::paint_wrapped_text(ImGui::GetWindowDrawList(), explanation, grey,
                                                        {at.x, at.y}, width, 11);
    float used = 0;
    for (std::size_t start = 0; start < explanation.size();) {
      const std::size_t end = std::min(explanation.find('\n', start), explanation.size());
      used = std::max(
          used, std::min(width, panels::widgets::text_width(explanation.substr(start, end - start), 11)));
      start = end + 1;
    }
    ImGui::Dummy(ImVec2(used, h));
  }
  ImGui::PopStyleVar();
}

}  // namespace app::editor
