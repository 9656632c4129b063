#include "app/app/midi_strip.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/widgets/widgets.h"
#include "panels/widgets.h"

namespace app::app {

namespace {
namespace theme = panels::theme;
constexpr float k_height = 34, k_pad = 12, k_gap = 10, k_text_size = 12, k_chip_w = 64;
}  // namespace

bool midi_learn_strip(std::string_view text, bool escape_cancels) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float text_w = panels::widgets::text_width(text, k_text_size);
  const float width = k_pad + text_w + k_gap + k_chip_w + k_pad;
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + 56), ImGuiCond_Always,
                          ImVec2(0.5f, 0));
  ImGui::SetNextWindowSize(ImVec2(width, k_height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::packed(theme::k_bar));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::packed(theme::k_accent));
  bool used = false;
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                     ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("midi_learn_strip", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImVec2 o = ImGui::GetWindowPos();
    const float mid = o.y + k_height * 0.5f;
    panels::widgets::paint_text(ImGui::GetWindowDrawList(), panels::widgets::k_left_center, text,
                                theme::k_text, {o.x + k_pad, mid}, k_text_size);
    const float cx = o.x + width - k_pad - k_chip_w;
    used = widgets::chip("cancel", {cx, mid - 10, cx + k_chip_w, mid + 10}, "Cancel", false).clicked;
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  return used || (escape_cancels && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false));
}

}  // namespace app::app
