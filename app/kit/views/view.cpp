/*
 * Keeps the slot table total, so that callers can draw a slot without a null test, and wraps
 * region drawing in a borderless ImGui child window.
 */
#include "app/kit/views/view.h"

#include <imgui.h>

#include <utility>

namespace app::views {

void ViewTable::set(Slot slot, std::unique_ptr<View> view) {
  // The previous view is destroyed here, so references from `at` or `find` to it end with this
  // call.
  views_[static_cast<std::size_t>(slot)] = std::move(view);
}

View& ViewTable::at(Slot slot) {
  View* view = views_[static_cast<std::size_t>(slot)].get();
  return view != nullptr ? *view : quiet_;
}

void child_area(const char* id, panels::Rect rect, const std::function<void(const Area&)>& draw) {
  if (rect.width() < 2 || rect.height() < 2) return;
  ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
  // Stays pushed while `draw` runs, so windows begun inside it start with no padding too.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  if (ImGui::BeginChild(id, ImVec2(rect.width(), rect.height()), false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                            ImGuiWindowFlags_NoBackground)) {
    ImDrawList* p = ImGui::GetWindowDrawList();
    const ImVec2 cmin = p->GetClipRectMin(), cmax = p->GetClipRectMax();
    draw(Area{rect, {cmin.x, cmin.y, cmax.x, cmax.y}, p});
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace app::views
