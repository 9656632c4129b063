#include "app/app/usage_notice.h"

#include <imgui.h>

#include <algorithm>
#include <iterator>

#include "app/features/feedback/heard_from.h"
#include "app/kit/widgets/buttons.h"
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

template <std::size_t N>
void disclosure_card(ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view heading,
                     const char* const (&rows)[N], bool sent) {
  dl->AddRectFilled(min, max, widgets::col(k_card_fill), 5);
  dl->AddRect(min, max, widgets::col(k_card_edge), 5, 0, 1);
  pw::caps(dl, pw::k_left_center, heading, sent ? k_amber : k_grey, {min.x + 12, min.y + 15});
  dl->PushClipRect(ImVec2(min.x + 2, min.y + 2), ImVec2(max.x - 2, max.y - 2), true);
  for (std::size_t i = 0; i < N; ++i) {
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

// The notice's footer: after a gap, "OK" and "Turn it off" on a 28-point row; true for "OK",
// false for "Turn it off", none while neither is clicked.
std::optional<bool> usage_notice_footer() {
  ImGui::Dummy(ImVec2(0, 14));
  std::optional<bool> answer;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, (28 - ImGui::GetFontSize()) / 2));
  // Laid out from the right: "OK" at the right edge, "Turn it off" 8 points left of it.
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float right = row.x + ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos(ImVec2(
      right - widgets::filled_button_width("OK") - 8 - widgets::filled_button_width("Turn it off"), row.y));
  if (widgets::filled_button("Turn it off", false)) answer = false;
  ImGui::SameLine(0, 8);
  if (widgets::filled_button("OK", true)) answer = true;
  ImGui::PopStyleVar();
  return answer;
}
}  // namespace

void usage_disclosure(std::string_view first_heading) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, 12.0f);
  ImGui::Dummy(ImVec2(w, k_disclosure_height));
  const float card = (w - 12) / 2;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  disclosure_card(dl, at, ImVec2(at.x + card, at.y + k_disclosure_height), first_heading, k_sent_rows, true);
  disclosure_card(dl, ImVec2(at.x + card + 12, at.y), ImVec2(at.x + w, at.y + k_disclosure_height),
                  "NEVER SENT", k_never_sent_rows, false);
}

std::optional<bool> privacy_notice_body(const NoticeBody& body, std::optional<std::string>& heard_from) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // A label of its own size at the cursor, taking its height in the layout.
  auto label = [&](std::string_view text, float size, theme::Color color) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const panels::Rect r =
        pw::paint_text(dl, pw::k_left_center, text, color, {at.x, at.y + size * 0.7f}, size);
    ImGui::Dummy(ImVec2(std::min(r.right - r.left, body.width), size * 1.4f));
  };
  label(body.title, 16.5f, theme::rgb(255, 255, 255));
  if (!body.text.empty()) {
    ImGui::Dummy(ImVec2(0, 2));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = pw::paint_wrapped_text(dl, body.text, k_grey, {at.x, at.y}, body.width, 12.5f);
    ImGui::Dummy(ImVec2(body.width, h));
  }
  ImGui::Dummy(ImVec2(0, 12));
  usage_disclosure("SENT WHILE THIS IS ON");
  ImGui::Dummy(ImVec2(0, 14));
  feedback::privacy_block(heard_from);
  ImGui::Dummy(ImVec2(0, 10));
  label("Change it any time in Tembrix \xe2\x96\xb8 Privacy\xe2\x80\xa6 or in Library and Autosave (" +
            shortcuts::shortcut_text("library") + ").",
        11.5f, k_cross);
  const std::optional<bool> answer = usage_notice_footer();
  ImGui::PopStyleVar();
  return answer;
}

}  // namespace app::app
