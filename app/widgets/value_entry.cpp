/*
 * Runs the small popup field in which a control's value is typed. Every control calls value_entry
 * each frame, but all share one static entry, and the popup name stored in it tells whose field it
 * is. An opening click fills the entry, later frames edit its text, and Return passes that text to
 * the caller's reader; an accepted value is returned once and the entry is reset.
 */
#include "app/widgets/value_entry.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <utility>

#include "app/views/dark_field.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/key_codes.h"

namespace app::widgets {
namespace {

namespace theme = panels::theme;

// The open field: the text being typed, whether it still takes the keyboard next frame, and
// whether the last Return met no value.
struct OpenEntry {
  // Name of the popup that owns this state; empty when no field is open.
  std::string popup;
  std::string text;
  bool focus = false;
  bool refused = false;
};
OpenEntry& open_entry() {
  static OpenEntry entry;
  return entry;
}

constexpr float k_entry_w = 76, k_entry_h = 22;

}  // namespace

bool entry_click(bool clicked) {
  const ImGuiIO& io = ImGui::GetIO();
  // Ctrl+Alt+click is left out, so it does not open the field.
  return clicked && io.KeyCtrl && !io.KeyAlt;
}

std::optional<double> value_entry(std::string_view id, panels::Rect control, bool open,
                                  const std::string& text, const ValueReader& read) {
  const std::string popup = "##value_entry/" + std::string(id);
  OpenEntry& entry = open_entry();
  if (open) {
    entry = {popup, text, true, false};
    ImGui::OpenPopup(popup.c_str());
  }
  // Centred on the control and never narrower than 76: a control 40 wide centred at x = 100 gets a
  // field from 62 to 138.
  const float w = std::max(k_entry_w, control.width());
  ImGui::SetNextWindowPos(ImVec2(control.center().x - w / 2, control.center().y - k_entry_h / 2));
  // A refused text makes the window 38 high instead of 22, from the frame after the refusal, to
  // fit the message row.
  ImGui::SetNextWindowSize(ImVec2(w, entry.refused ? k_entry_h + 16 : k_entry_h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, theme::packed(theme::k_window));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::packed(theme::k_accent));
  std::optional<double> typed;
  if (ImGui::BeginPopup(popup.c_str(), ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings)) {
    if (entry.popup != popup) {
      ImGui::CloseCurrentPopup();  // another control's field took over
    } else {
      // Asked for once, just before the field it applies to; repeating it every frame would keep
      // pulling the keyboard back.
      if (std::exchange(entry.focus, false)) ImGui::SetKeyboardFocusHere();
      ImGui::SetNextItemWidth(w);
      ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::packed(theme::k_window));
      views::TextSizeScope size(11.0f);
      const bool enter = ImGui::InputText(
          "##typed", &entry.text, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
      ImGui::PopStyleColor();
      if (entry.refused)
        panels::widgets::paint_text(
            ImGui::GetWindowDrawList(), panels::widgets::k_left_center, "Not a value", theme::k_error,
            {ImGui::GetWindowPos().x + 4, ImGui::GetWindowPos().y + k_entry_h + 7}, 9.5f);
      // Tested before Return, so Escape wins if both arrive in one frame and nothing is returned.
      if (ImGui::IsKeyPressed(::app::shell::key_codes::k_escape, false)) {
        entry = {};
        ImGui::CloseCurrentPopup();
      } else if (enter) {
        typed = read(entry.text);
        entry.refused = !typed;
        if (typed) {
          entry = {};
          ImGui::CloseCurrentPopup();
        } else {
          // Return ends editing in ImGui, so the field must take the keyboard again for a
          // correction.
          entry.focus = true;
        }
      }
    }
    ImGui::EndPopup();
  } else if (entry.popup == popup && !open) {
    // The name check keeps other controls, whose popups are also closed, from wiping the open
    // field's state.
    entry = {};  // closed by a click elsewhere
  }
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  return typed;
}

}  // namespace app::widgets
