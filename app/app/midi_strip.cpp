#include "app/app/midi_strip.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app/app.h"
#include "app/views/list_pieces.h"
#include "panels/widgets.h"

namespace app::app {

namespace {
namespace theme = panels::theme;
constexpr float k_height = 34, k_pad = 12, k_gap = 10;
}  // namespace

MidiLearnState& midi_learn_state(App& app) { return app.view_states.of<MidiLearnState>(); }

bool midi_learn_strip(std::string_view text, bool escape_cancels, bool armed) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The row's width: the title, the text and, while armed, the Cancel button, 10 apart.
  float width = k_pad + panels::widgets::text_width("\u25cf MIDI Learn", 12) + k_gap +
                panels::widgets::text_width(text, 11.5f) + k_pad;
  if (armed) width += k_gap + ImGui::CalcTextSize("Cancel").x + ImGui::GetStyle().FramePadding.x * 2;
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
    ImGui::SetCursorScreenPos(ImVec2(o.x + k_pad, o.y + (k_height - ImGui::GetFrameHeight()) * 0.5f));
    views::learn_strip_row(text, armed, used);
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  return used || (escape_cancels && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false));
}

}  // namespace app::app
