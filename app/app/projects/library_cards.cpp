/*
 * Lays out the cards below the library settings by calling the functions of a fixed table, and
 * provides the spacing, heading, pill row and note they can be built from. The row and the note
 * draw at the ImGui cursor and then reserve their own size there, so pieces stack in call order.
 */
#include "app/app/projects/library_cards.h"

#include <imgui.h>

#include "app/app/cloud/updates_card.h"
#include "app/app/privacy_card.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::projects_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;

using LibraryCard = void (*)(const views::ViewIo&, float width);

// The cards, top to bottom.
constexpr LibraryCard k_library_cards[] = {
    &app::privacy_card,
    &cloud_ui::updates_card,
};

// ImGui adds ItemSpacing.y after an item, so it is taken off here: with a spacing of 4,
// card_space(12) makes an item 8 high and moves the cursor by 12.
void card_space(float points) { ImGui::Dummy(ImVec2(1, points - ImGui::GetStyle().ItemSpacing.y)); }

}  // namespace

void library_cards(const views::ViewIo& io, float width) {
  for (const LibraryCard card : k_library_cards) card(io, width);
}

void card_heading(std::string_view text) {
  card_space(12);
  card_space(2);
  pw::caps_label(text);
}

PillRow card_pill_row(std::string_view id, bool on, std::string_view text, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  PillRow out;
  out.row = {at.x, at.y, at.x + width, at.y + 28};
  out.clicked =
      widgets::choice_pill({at.x, at.y, at.x + 64, at.y + 28}, id, on ? "On" : "Off", on, theme::k_accent)
          .clicked;
  pw::paint_text(ImGui::GetWindowDrawList(), pw::k_left_center, text, theme::k_text_dim,
                 {at.x + 64 + 14, at.y + 14}, 12);
  // The pill may have moved the cursor, so it is put back and one item the size of the whole row
  // is reserved.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(width, 28));
  return out;
}

void card_note(std::string_view text, float width) {
  card_space(4);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float h =
      pw::paint_wrapped_text(ImGui::GetWindowDrawList(), text, theme::k_text_faint, {at.x, at.y}, width, 12);
  ImGui::Dummy(ImVec2(width, h));
}

}  // namespace app::projects_ui
