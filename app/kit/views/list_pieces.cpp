/*
 * Draws list and strip pieces inside whatever window or popup is current, and hands clicks back
 * through the caller's out-parameters. An out-parameter is written on a click and otherwise left
 * alone, so the caller clears it. scrolled_options builds on scroll_list, which remembers its
 * content height from frame to frame in ImGui's window storage.
 */
#include "app/kit/views/list_pieces.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::views {

void scroll_list(const char* id, float max_height, const std::function<void()>& body, float min_width) {
  // The list's own height as the last frame measured it (the first frame takes the most).
  float& measured = *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID(id), max_height);
  // A list measured at 90 under a limit of 200 gets 90, and one of 500 gets 200 and scrolls.
  const float height = std::min(measured, max_height);
  if (ImGui::BeginChild(id, ImVec2(std::max(min_width, ImGui::GetContentRegionAvail().x), height), false)) {
    body();
    // The cursor position counts from the content's top, scrolling included, so it is the full
    // height. The floor of 1 matters because a child height of 0 means "fill the rest" to ImGui.
    measured = std::max(ImGui::GetCursorPosY(), 1.0f);
  }
  // Needed even when BeginChild returned false; the old measurement then stays.
  ImGui::EndChild();
}

float scroll_list_width(float widest, float least) {
  // With a spacing of 8 and a bar of 14, a widest row of 100 needs 130.
  return std::max(least, widest + ImGui::GetStyle().ItemSpacing.x * 2 + ImGui::GetStyle().ScrollbarSize);
}

void scrolled_options(const char* id, float max_height, std::span<const std::string> options,
                      std::size_t current, std::optional<std::size_t>& picked, float min_width) {
  float widest = 0;
  for (const std::string& o : options) widest = std::max(widest, ImGui::CalcTextSize(o.c_str()).x);
  // A local pick tells a click in this frame from a value `picked` already held, which must not
  // close the popup.
  std::optional<std::size_t> row;
  scroll_list(
      id, max_height, [&] { panels::widgets::dropdown_options(options, current, row); },
      scroll_list_width(widest, min_width));
  // A row inside the scroll area does not close the popup by itself.
  if (row) {
    picked = row;
    ImGui::CloseCurrentPopup();
  }
}

void learn_strip_row(std::string_view status, bool armed, bool& cancel) {
  namespace pw = panels::widgets;
  namespace theme = panels::theme;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float h = ImGui::GetFrameHeight(), mid = at.y + h / 2;
  const panels::Rect a = pw::paint_text(p, pw::k_left_center, "\u25cf MIDI Learn",
                                        theme::rgb(0x4f, 0xb3, 0xc8), {at.x, mid}, 12);
  const panels::Rect b =
      pw::paint_text(p, pw::k_left_center, status, theme::k_text, {a.right + 10, mid}, 11.5f);
  // Painted text takes no layout space, so this reserves the row and gives SameLine an item to
  // follow.
  ImGui::Dummy(ImVec2(b.right - at.x, h));
  if (!armed) return;
  ImGui::SameLine(0, 10);
  if (ImGui::Button("Cancel")) cancel = true;
}

}  // namespace app::views

namespace app::audio_settings {

void option_list(std::span<const std::string> options, std::string_view current,
                 std::optional<std::string>& chosen) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    // The index as identity keeps two options with the same text apart.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(options[i].c_str(), options[i] == current)) chosen = options[i];
    ImGui::PopID();
  }
}

}  // namespace app::audio_settings

namespace app::midi_ui {

void remove_button(std::size_t row, std::optional<std::size_t>& removed) {
  const float w = ImGui::CalcTextSize("Remove").x + ImGui::GetStyle().FramePadding.x * 2;
  // Taking the larger position stops the button from sliding back over a long row.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
  ImGui::PushID(static_cast<int>(row));
  if (ImGui::SmallButton("Remove")) removed = row;
  ImGui::PopID();
}

}  // namespace app::midi_ui
