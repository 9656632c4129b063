/*
 * Draws the feedback dialogs' buttons in immediate mode: a call reserves space at the layout
 * cursor, senses the mouse over that rectangle, then paints fill, outline and centred label.
 * Nothing is remembered between frames, so a caller draws the button every frame and acts on the
 * returned click in that same frame.
 */
#include "app/features/feedback/feedback_buttons.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/kit/widgets/draw.h"
#include "panels/widgets.h"

namespace app::feedback_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using theme::rgb;

struct FeedbackLook {
  theme::Color fill, edge, text;
};

// Disabled outranks hovered, and the hover colours are reached only in the enabled branches.
FeedbackLook feedback_look(bool primary, bool enabled, bool hovered) {
  if (primary)
    return enabled ? FeedbackLook{hovered ? rgb(0xe7, 0xb2, 0x5f) : theme::k_accent, rgb(0x94, 0x6b, 0x2d),
                                  rgb(0x16, 0x14, 0x10)}
                   : FeedbackLook{rgb(0x58, 0x4c, 0x38), theme::k_line, rgb(0x91, 0x83, 0x6e)};
  return enabled ? FeedbackLook{hovered ? theme::k_chip_hover : theme::k_chip, theme::k_line,
                                hovered ? rgb(0xff, 0xff, 0xff) : theme::k_text}
                 : FeedbackLook{theme::k_chip, theme::k_line, rgb(0x4a, 0x4f, 0x57)};
}

}  // namespace

// The 28 leaves 14 on either side of the centred label: a text 70 wide gives 98, while one 40 wide
// gives 68 and is raised to 80.
float feedback_button_width(std::string_view text) { return std::max(pw::text_width(text, 12) + 28, 80.0f); }

widgets::Response feedback_button(std::string_view text, bool primary, bool enabled) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = feedback_button_width(text);
  ImGui::Dummy(ImVec2(w, 28));
  widgets::Response r =
      widgets::sense(std::string("fb_btn") + std::string(text), {at.x, at.y, at.x + w, at.y + 28});
  // Only the press flags are cleared: hovered stays as sensed in the returned response, so the
  // look needs its own enabled test below.
  if (!enabled) r.clicked = r.double_clicked = r.held = false;
  const FeedbackLook look = feedback_look(primary, enabled, enabled && r.hovered);
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(at, ImVec2(at.x + w, at.y + 28), theme::packed(look.fill), 4);
  widgets::hairline_outline(p, {at.x, at.y, at.x + w, at.y + 28}, theme::packed(look.edge), 4);
  pw::paint_text(p, pw::k_center, text, look.text, r.rect.center(), 12);
  return r;
}

void feedback_done_button(bool& done) {
  if (feedback_button("Done", true, true).clicked) done = true;
}

}  // namespace app::feedback_ui
