/*
 * Paints the sharing disclosure, the modal buttons and the first-run notice. Layout space is
 * reserved with Dummy items, because painting on the draw list does not move the cursor;
 * modal_button leaves this to its caller. privacy_notice_body stacks the parts from top to bottom
 * and ends with the footer, whose answer it returns. Clicks go back to the caller and nothing is
 * stored here; heard_from is handed on by reference to the chips.
 */
#include "app/app/usage_notice.h"

#include <imgui.h>

#include <algorithm>
#include <iterator>

#include "app/features/cloud/dialog_widgets.h"
#include "app/features/feedback/heard_from.h"
#include "app/kit/widgets/draw.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::app {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;

constexpr theme::Color k_card_fill = theme::k_window;
constexpr theme::Color k_card_edge = theme::k_divider;
constexpr theme::Color k_amber = theme::k_accent;
constexpr theme::Color k_grey = theme::k_text_dim;
constexpr theme::Color k_row_text = theme::k_text;
constexpr theme::Color k_cross = theme::k_text_faint;
constexpr float k_modal_text = 12;  // the footer buttons' label size

template <std::size_t N>
void disclosure_card(ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view heading,
                     const char* const (&rows)[N], bool sent) {
  dl->AddRectFilled(min, max, widgets::col(k_card_fill), 5);
  // Half the width between the cards may fall between pixels: the outline goes on whole ones.
  widgets::hairline_outline(dl, {min.x, min.y, max.x, max.y}, widgets::col(k_card_edge), 5);
  pw::caps(dl, pw::k_left_center, heading, sent ? k_amber : k_grey, {min.x + 12, min.y + 15});
  // The clip must be popped before returning, or later drawing in the window stays clipped to this
  // card.
  dl->PushClipRect(ImVec2(min.x + 2, min.y + 2), ImVec2(max.x - 2, max.y - 2), true);
  for (std::size_t i = 0; i < N; ++i) {
    // Rows sit 21 points apart from 36 down: the eighth is centred at 36 + 21 × 7 = 183, inside
    // the 202-point card. A ninth, at 204, would fall outside, so a longer list needs a larger
    // k_disclosure_height.
    const float y = min.y + 36 + 21 * static_cast<float>(i);
    const float x = min.x + 15;
    if (sent) {
      dl->AddCircleFilled(ImVec2(x, y), 2.4f, widgets::col(k_amber));
    } else {
      dl->AddLine(ImVec2(x - 2.8f, y - 2.8f), ImVec2(x + 2.8f, y + 2.8f), widgets::col(k_cross), 1.2f);
      dl->AddLine(ImVec2(x - 2.8f, y + 2.8f), ImVec2(x + 2.8f, y - 2.8f), widgets::col(k_cross), 1.2f);
    }
    pw::paint_text(dl, pw::k_left_center, rows[i], k_row_text, {min.x + 26, y}, 12.0f);
  }
  dl->PopClipRect();
}

// The notice's footer: after a gap, "OK" at the right edge of a 28-point row and "Turn it off"
// 8 points left of it; true for "OK", false for "Turn it off", none while neither is clicked.
std::optional<bool> usage_notice_footer() {
  const panels::Rect row = cloud_ui::dialog_button_row_rect();
  ImGui::Dummy(ImVec2(row.width(), row.height()));
  std::optional<bool> answer;
  const widgets::Response ok = modal_button("OK", row.right, row.top, "OK", true);
  if (ok.clicked) answer = true;
  // Placed from the first button's returned rectangle, so it stays 8 points clear whatever width
  // that label takes.
  if (modal_button("Turn it off", ok.rect.left - 8, row.top, "Turn it off", false).clicked) answer = false;
  return answer;
}
}  // namespace

float modal_button_width(std::string_view label) {
  // A label 60 points wide gives 88; one 30 wide would give 58 and is raised to 72.
  return std::max(pw::text_width(label, k_modal_text) + 28, 72.0f);
}

widgets::Response modal_button(std::string_view id, float right, float top, std::string_view label,
                               bool primary) {
  const panels::Rect b{right - modal_button_width(label), top, right, top + 28};
  // Sensed before painting, because the fill and text colours depend on this frame's hover.
  const widgets::Response r = widgets::sense(id, b);
  const theme::Color fill = primary
                                ? (r.hovered ? theme::rgb(0xe7, 0xb2, 0x5f) : theme::rgb(0xe3, 0xa5, 0x45))
                                : (r.hovered ? theme::rgb(0x36, 0x3b, 0x42) : theme::rgb(0x2a, 0x2e, 0x33));
  const theme::Color edge = primary ? theme::rgb(0x94, 0x6b, 0x2d) : theme::rgb(0x0a, 0x0b, 0x0c);
  const theme::Color text = primary     ? theme::rgb(0x16, 0x14, 0x10)
                            : r.hovered ? theme::rgb(0xff, 0xff, 0xff)
                                        : theme::rgb(0xd9, 0xdc, 0xe1);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(b.left, b.top), ImVec2(b.right, b.bottom), widgets::col(fill), 4);
  widgets::hairline_outline(dl, b, widgets::col(edge), 4);
  pw::paint_text(dl, pw::k_center, label, text, b.center(), k_modal_text);
  return r;
}

void usage_disclosure(std::string_view first_heading) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The floor of 12 equals the gap between the cards, so a very narrow window gives cards of zero
  // width, not negative. With 560 available each card is (560 - 12) / 2 = 274 wide and the second
  // begins at 286.
  const float w = std::max(ImGui::GetContentRegionAvail().x, 12.0f);
  ImGui::Dummy(ImVec2(w, k_disclosure_height));
  const float card = (w - 12) / 2;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  disclosure_card(dl, at, ImVec2(at.x + card, at.y + k_disclosure_height), first_heading, k_sent_rows, true);
  disclosure_card(dl, ImVec2(at.x + card + 12, at.y), ImVec2(at.x + w, at.y + k_disclosure_height),
                  "NEVER SENT", k_never_sent_rows, false);
}

std::optional<bool> privacy_notice_body(const NoticeBody& body, std::optional<std::string>& heard_from) {
  // Stays in force for the whole body and is popped at the end; a return in between would leave
  // the style stack unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // A label of its own size at the cursor, taking its height in the layout.
  auto label = [&](std::string_view text, float size, theme::Color color) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const panels::Rect r =
        pw::paint_text(dl, pw::k_left_center, text, color, {at.x, at.y + size * 0.7f}, size);
    // The reserved width is capped at the body's, so a long line cannot widen the layout. At size
    // 16.5 the row is 23.1 high.
    ImGui::Dummy(ImVec2(std::min(r.right - r.left, body.width), size * 1.4f));
  };
  label(body.title, 16.5f, theme::rgb(255, 255, 255));
  if (!body.text.empty()) {
    pw::space(2);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = pw::paint_wrapped_text(dl, body.text, k_grey, {at.x, at.y}, body.width, 12.5f);
    ImGui::Dummy(ImVec2(body.width, h));
  }
  pw::space(12);
  usage_disclosure("SENT WHILE THIS IS ON");
  pw::space(14);
  feedback_ui::privacy_block(heard_from);
  pw::space(10);
  label("Change it any time in Tembrix \xe2\x96\xb8 Privacy\xe2\x80\xa6 or in Library and Autosave (" +
            shortcuts::shortcut_text("library") + ").",
        11.5f, k_cross);
  const std::optional<bool> answer = usage_notice_footer();
  ImGui::PopStyleVar();
  return answer;
}

}  // namespace app::app
