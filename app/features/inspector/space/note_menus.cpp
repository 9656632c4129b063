/*
 * Draws check-mark menus over fixed lists of note lengths, and rows made of a coloured dot and a
 * label. Both menus share one loop that edits the caller's string in place, and both rows share
 * one painter given different sizes and colours. No choice is kept here between frames; the
 * caller's string holds it.
 */
#include "app/features/inspector/space/note_menus.h"

#include <imgui.h>

#include "app/kit/widgets/draw.h"
#include "panels/widgets.h"

namespace app::inspector::space {

namespace {

constexpr std::string_view k_note_rows[] = {"1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T", "1/8D"};
constexpr std::string_view k_grid_rows[] = {"1/4", "1/8", "1/16", "1/8T", "1/16T"};
constexpr ::panels::theme::Color k_flag_red = ::panels::theme::rgb(0xe0, 0x6a, 0x5e);

// The tick is looked up before the loop, so a click moves it on the next frame. A choice outside
// the rows, such as "1/8D" against the five grid rows, gives index 5 and ticks nothing.
bool value_menu(std::span<const std::string_view> rows, std::string& current) {
  const std::size_t ticked = ticked_row(rows, current);
  bool changed = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string text(rows[i]);
    // MenuItem comes first in the test so that the row already chosen is still drawn; clicking
    // that one reports no change.
    if (ImGui::MenuItem(text.c_str(), nullptr, i == ticked) && current != text) {
      current = text;
      changed = true;
    }
  }
  return changed;
}

// A cell of `w` × 14 points at the cursor with a dot, then the label on the same line.
void dot_row(float w, float dot_x, float radius, ::panels::theme::Color dot, std::string_view label,
             ::panels::theme::Color text, float size) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 14));
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddCircleFilled(ImVec2(at.x + dot_x, at.y + 7), radius, ::app::widgets::col(dot, 255));
  ImGui::SameLine();
  const ImVec2 t = ImGui::GetCursorScreenPos();
  const float width =
      ::panels::widgets::paint_text(p, ::panels::widgets::k_left_center, label, text, {t.x, t.y + 7}, size)
          .width();
  // Painting on the draw list does not move the layout cursor, so the label's measured width is
  // reserved here.
  ImGui::Dummy(ImVec2(width, 14));
}

}  // namespace

std::span<const std::string_view> note_values() noexcept { return k_note_rows; }
std::span<const std::string_view> grid_values() noexcept { return k_grid_rows; }

std::size_t ticked_row(std::span<const std::string_view> rows, std::string_view current) noexcept {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == current) return i;
  return rows.size();
}

bool note_value_menu(std::string& current) { return value_menu(k_note_rows, current); }
bool grid_value_menu(std::string& current) { return value_menu(k_grid_rows, current); }

void dot_label_row(bool flagged, std::string_view label) {
  dot_row(10, 4, 2.5f, flagged ? k_flag_red : ::panels::theme::k_text_faint, label,
          flagged ? k_flag_red : ::panels::theme::k_text_dim, 10.5f);
}

void dot_status_row(::panels::theme::Color dot, std::string_view label) {
  // Exact channel match: a slightly different red keeps the normal text colour.
  const bool red = dot.r == k_flag_red.r && dot.g == k_flag_red.g && dot.b == k_flag_red.b;
  dot_row(8, 4, 3, dot, label, red ? k_flag_red : ::panels::theme::k_text, 11);
}

}  // namespace app::inspector::space
