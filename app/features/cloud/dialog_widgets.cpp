/*
 * Supplies the parts dialogs are built from: a text field with a byte limit, a footer row filled
 * from the right, wrapped labels and a spinner row. Painting alone does not move ImGui's cursor,
 * so labels and loading rows claim their area with a Dummy, while dialog_button_row_rect only
 * measures and leaves the claim to its caller. DialogRow remembers the free right edge, so the
 * order of place calls decides the layout.
 */
#include "app/features/cloud/dialog_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "app/kit/views/dark_field.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::cloud_ui {
namespace {

namespace pw = panels::widgets;

int keep_within(ImGuiInputTextCallbackData* data) {
  const auto limit = *static_cast<const std::size_t*>(data->UserData);
  // Whole characters only: a cut never splits a UTF-8 sequence.
  if (static_cast<std::size_t>(data->BufTextLen) <= limit) return 0;
  // Steps back from the limit to the start of a character. With a limit of 5, "abcdé" is 6 bytes
  // and byte 5 is the second half of "é", so n drops to 4 and "abcd" remains.
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(data->Buf[n]) & 0xC0) == 0x80) --n;
  data->DeleteChars(static_cast<int>(n), data->BufTextLen - static_cast<int>(n));
  return 0;
}

}  // namespace

bool hinted_text_field(const char* id, std::string& text, std::string_view hint, bool& focus,
                       std::size_t limit, float size, panels::theme::Face face, float width) {
  // A longer text (a name or path given by the caller) is never cut by an edit.
  limit = std::max(text.size(), limit);
  // The spare bytes hold the final zero and let an edit run slightly past the limit, so that
  // keep_within sees the excess and cuts it at a whole character.
  std::vector<char> buf(limit + 8, '\0');
  std::copy(text.begin(), text.end(), buf.begin());
  if (focus) {
    // Applies to the next item, so it must precede the field. Clearing the flag makes it a single
    // request; otherwise the field would take the focus back every frame.
    ImGui::SetKeyboardFocusHere();
    focus = false;
  }
  bool changed = false;
  {
    const views::TextSizeScope text_size(size, face);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 6));
    ImGui::SetNextItemWidth(width > 0 ? width : -FLT_MIN);
    const std::string hint_text(hint);
    changed = ImGui::InputTextWithHint(id, hint_text.c_str(), buf.data(), buf.size(),
                                       ImGuiInputTextFlags_CallbackEdit, keep_within, &limit);
    ImGui::PopStyleVar();
  }
  if (changed) text = buf.data();
  return changed;
}

panels::Rect DialogRow::place(float width, float height, float gap) {
  if (!first_) right_ -= gap;
  first_ = false;
  const float mid = (row_.top + row_.bottom) / 2;
  const panels::Rect r{right_ - width, mid - height / 2, right_, mid + height / 2};
  right_ = r.left;
  return r;
}

// Leaves right_ alone, so it does not shift what place hands out next.
panels::Rect DialogRow::at_left(float width, float height) const {
  const float mid = (row_.top + row_.bottom) / 2;
  return {row_.left, mid - height / 2, row_.left + width, mid + height / 2};
}

panels::Rect dialog_button_row_rect() {
  panels::widgets::space(14);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  return {at.x, at.y, at.x + width, at.y + 28};
}

void dialog_button_row(const std::function<void(DialogRow&)>& contents) {
  const panels::Rect rect = dialog_button_row_rect();
  ImGui::Dummy(ImVec2(rect.width(), rect.height()));
  DialogRow row(rect);
  contents(row);
}

void dialog_label(std::string_view text, panels::theme::Color colour) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 10.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float h = pw::paint_wrapped_text(ImGui::GetWindowDrawList(), text, colour, {at.x, at.y}, w, 12);
  ImGui::Dummy(ImVec2(w, h));
}

void paint_spinner(ImDrawList* p, ImVec2 centre, double time, float across) {
  // The arc covers 4.4 radians and turns 6 radians a second, about one turn a second.
  const float t = static_cast<float>(time);
  // The stroke of 2 lies half outside the arc.
  p->PathArcTo(centre, (across - 2) * 0.5f, t * 6.0f, t * 6.0f + 4.4f, 16);
  p->PathStroke(panels::theme::packed(panels::theme::k_accent), 0, 2);
}

void loading_row(std::string_view label, float size, panels::theme::Color colour, float spinner) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* p = ImGui::GetWindowDrawList();
  paint_spinner(p, {at.x + 6, at.y + 9}, ImGui::GetTime(), spinner);
  pw::paint_text(p, pw::k_left_center, label, colour, {at.x + 20, at.y + 9}, size);
  ImGui::Dummy(ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 18));
}

}  // namespace app::cloud_ui
