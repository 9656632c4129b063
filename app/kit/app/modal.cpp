/*
 * Builds a dialog from two windows, a full-size backdrop that catches outside clicks and an
 * auto-sized area above it, and closes popups on Escape. begin_modal leaves the area open for the
 * caller's widgets until end_modal, and reports a wish to close without closing anything itself.
 */
#include "app/kit/app/modal.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/kit/shell/shell.h"

namespace app::app {

void begin_modal(const char* id, float width, bool* close_requested, ModalFrame frame) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  constexpr ImGuiWindowFlags k_flat = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus;
  bool close = false;
  // The backdrop needs its own window name, derived from `id`, to stay separate from the dialog's
  // window.
  const std::string back = std::string(id) + "_backdrop";
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 150));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));  // the backdrop senses to the edges
  if (ImGui::Begin(back.c_str(), nullptr, k_flat)) {
    // Raised first, with the dialog raised after it below; that order puts the backdrop over the
    // other windows but under the dialog.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // A press on the backdrop itself (the dialog lies above it, so a press there never lands here).
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) close = true;
  }
  // ImGui requires End even when Begin returned false, so it stands outside the condition.
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  // With no width given, a 1280-point viewport yields a 1120-point dialog.
  const float w = width > 0 ? width : vp->Size.x - 160;
  // The pivot of one half puts the window's centre, not its corner, on the viewport's centre, so
  // it stays centred as its height changes.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(w, 0));
  ImGui::SetNextWindowFocus();
  constexpr ImGuiWindowFlags k_area = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  // The dialog's own look: a solid card with a margin, read by Begin only.
  const ImU32 fill =
      frame.style_fill ? ImGui::GetColorU32(ImGuiCol_WindowBg) : IM_COL32(0x20, 0x23, 0x27, 0xff);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0x2c, 0x30, 0x35, 0xff));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.margin_x, frame.margin_y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::Begin(id, nullptr, k_area);
  // Popped before the caller draws, so the dialog's contents and child windows do not inherit
  // these settings.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ::app::shell::note_escape_layer();
  // Without key repeat, a held Escape asks only once.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
  // Written on every call, so the caller's flag also returns to false in frames without a request.
  if (close_requested != nullptr) *close_requested = close;
}

void end_modal() { ImGui::End(); }

void close_popup_on_escape() {
  if (!ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.OpenPopupStack.empty()) return;
  const ImGuiPopupData& top = g.OpenPopupStack.back();
  if (top.Window != nullptr && (top.Window->Flags & ImGuiWindowFlags_Modal) != 0) return;
  // Closes from the top index only: with three popups open the level is 2, and the two beneath
  // stay. The true argument hands focus back to the window under the popup.
  ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
}

}  // namespace app::app
