/*
 * Holds one draw function per slot in a process-wide table and opens the clipped child windows
 * that views draw in. Callers look a function up with view and run it inside child_area.
 */
#include "app/views/view.h"

#include <imgui.h>

#include <array>

namespace app::views {
namespace {

void placeholder(app::App&, const Area&) {}

// Filled with placeholders at start-up, so a slot can be drawn before anything is registered for
// it.
std::array<DrawFn, static_cast<std::size_t>(Slot::count)> g_views = [] {
  std::array<DrawFn, static_cast<std::size_t>(Slot::count)> a{};
  a.fill(&placeholder);
  return a;
}();

}  // namespace

void register_view(Slot slot, DrawFn draw) {
  // A null function puts the placeholder back, so callers of view need no null check.
  g_views[static_cast<std::size_t>(slot)] = draw != nullptr ? draw : &placeholder;
}

DrawFn view(Slot slot) { return g_views[static_cast<std::size_t>(slot)]; }

void child_area(const char* id, panels::Rect rect, const std::function<void(const Area&)>& draw) {
  if (rect.width() < 2 || rect.height() < 2) return;
  ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  if (ImGui::BeginChild(id, ImVec2(rect.width(), rect.height()), false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                            ImGuiWindowFlags_NoBackground)) {
    ImDrawList* p = ImGui::GetWindowDrawList();
    // The clip may be smaller than rect when the parent cuts the child off.
    const ImVec2 cmin = p->GetClipRectMin(), cmax = p->GetClipRectMax();
    draw(Area{rect, {cmin.x, cmin.y, cmax.x, cmax.y}, p});
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace app::views
