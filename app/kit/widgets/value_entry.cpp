#include "app/kit/widgets/value_entry.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <utility>

#include "app/kit/views/context_states.h"
#include "app/kit/views/dark_field.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/key_codes.h"

namespace app::widgets {
namespace {

namespace theme = panels::theme;

// The open field (by its popup's full toolkit id, so equal names under different strips are
// different fields): the text being typed, whether it still takes the keyboard next frame, and
// whether the last Return met no value.
struct OpenEntry {
  ImGuiID popup = 0;
  std::string text;
  bool focus = false;
  bool refused = false;
};
// Kept by the window's toolkit context, as is the last press below.
OpenEntry& open_entry() { return ::app::views::context_states().of<OpenEntry>(); }

// The last primary press: its time, and whether it asked for a typed entry.
struct EntryPress {
  double time = -1;
  bool asked = false;
};

constexpr float k_entry_w = 76, k_entry_h = 22;

TypedEntry typed_entry(std::string_view id, panels::Rect control, bool open, const std::string& text,
                       const ValueReader& read, std::string_view refusal, bool pass_text);

}  // namespace

bool entry_click(bool clicked) {
  const ImGuiIO& io = ImGui::GetIO();
  return clicked && io.KeyCtrl && !io.KeyAlt;
}

bool entry_press() {
  const ImGuiIO& io = ImGui::GetIO();
  // The press is known by its time; the modifiers are read in the frame it arrives.
  EntryPress& press = ::app::views::context_states().of<EntryPress>();
  if (io.MouseClickedTime[0] != press.time) {
    press.time = io.MouseClickedTime[0];
    press.asked = io.KeyCtrl && !io.KeyAlt;
  }
  return press.asked && io.MouseDown[0];
}

TypedEntry value_or_text_entry(std::string_view id, panels::Rect control, bool open, const std::string& text,
                               const ValueReader& read) {
  return typed_entry(id, control, open, text, read, "Not a value", true);
}

std::optional<double> value_entry(std::string_view id, panels::Rect control, bool open,
                                  const std::string& text, const ValueReader& read,
                                  std::string_view refusal) {
  return typed_entry(id, control, open, text, read, refusal, false).value;
}

namespace {

TypedEntry typed_entry(std::string_view id, panels::Rect control, bool open, const std::string& text,
                       const ValueReader& read, std::string_view refusal, bool pass_text) {
  const std::string name = "##value_entry/" + std::string(id);
  const ImGuiID popup = ImGui::GetID(name.c_str());
  OpenEntry& entry = open_entry();
  if (open) {
    entry = {popup, text, true, false};
    ImGui::OpenPopup(name.c_str());
  }
  const float refusal_w = panels::widgets::text_width(refusal, 9.5f) + 16;
  const float w =
      std::max({k_entry_w, control.width(), entry.popup == popup && entry.refused ? refusal_w : 0.0f});
  // Over the control's middle, inside the window.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float h = entry.popup == popup && entry.refused ? k_entry_h + 16 : k_entry_h;
  const float x = std::clamp(control.center().x - w / 2, 0.0f, std::max(display.x - w, 0.0f));
  const float y = std::clamp(control.center().y - k_entry_h / 2, 0.0f, std::max(display.y - h, 0.0f));
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, theme::packed(theme::k_window));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::packed(theme::k_accent));
  TypedEntry typed;
  if (ImGui::BeginPopup(name.c_str(), ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings)) {
    if (entry.popup != popup) {
      ImGui::CloseCurrentPopup();  // another control's field took over
    } else {
      if (std::exchange(entry.focus, false)) ImGui::SetKeyboardFocusHere();
      ImGui::SetNextItemWidth(w);
      ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::packed(theme::k_window));
      views::TextSizeScope size(11.0f);
      const bool enter = ImGui::InputText(
          "##typed", &entry.text, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
      ImGui::PopStyleColor();
      if (entry.refused)
        panels::widgets::paint_text(
            ImGui::GetWindowDrawList(), panels::widgets::k_left_center, refusal, theme::k_error,
            {ImGui::GetWindowPos().x + 4, ImGui::GetWindowPos().y + k_entry_h + 7}, 9.5f);
      if (ImGui::IsKeyPressed(::app::shell::key_codes::k_escape, false)) {
        entry = {};
        ImGui::CloseCurrentPopup();
      } else if (enter) {
        typed.value = read(entry.text);
        if (!typed.value && pass_text && entry.text.find_first_not_of(" \t") != std::string::npos)
          typed.text = entry.text;
        entry.refused = !typed.value && !typed.text;
        if (!entry.refused) {
          entry = {};
          ImGui::CloseCurrentPopup();
        } else {
          entry.focus = true;
        }
      }
    }
    ImGui::EndPopup();
  } else if (entry.popup == popup && !open) {
    entry = {};  // closed by a click elsewhere
  }
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  return typed;
}

}  // namespace

}  // namespace app::widgets
