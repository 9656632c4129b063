/*
 * Pins an auto-sized, undecorated ImGui window to the anchor point each frame, runs the caller's
 * contents inside it and reports whether the pointer is over it.
 */
#include "app/app/floating_area.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace app::app {

bool show_floating_area(const FloatingArea& area, const std::function<void()>& contents) {
  ImGui::SetNextWindowPos(ImVec2(area.at.x, area.at.y), ImGuiCond_Always, ImVec2(area.pivot.x, area.pivot.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 8));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  bool hovered = false;
  if (ImGui::Begin(area.id, nullptr, flags)) {
    if (area.front) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    contents();
    hovered = ImGui::IsWindowHovered();
  }
  // ImGui wants End even when Begin returned false, and the padding pushed before Begin must be
  // popped on both paths to keep the style stack balanced.
  ImGui::End();
  ImGui::PopStyleVar();
  return hovered;
}

}  // namespace app::app
