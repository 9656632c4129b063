/*
 * Draws the Privacy dialog's body from top to bottom and writes clicks straight through the
 * consent and done pointers. It keeps no state between frames, so the caller's flags decide what
 * the next frame shows. Text is measured as it is painted and then given its height with a Dummy,
 * which places the part below it.
 */
#include "app/app/usage_sharing_panel.h"

#include <imgui.h>

#include <algorithm>

#include "app/app/usage_notice.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::app {

namespace {
namespace th = ::panels::theme;
namespace pw = ::panels::widgets;

constexpr th::Color k_accent = th::k_accent;

using pw::space;

// The dialog's footer: after a gap, "Done" laid out from the right of a 28-point row `width`
// wide; a click sets `done`.
void privacy_footer(float width, bool* done) {
  space(14);
  const ImVec2 row = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, 28));
  // With a null done the button is still drawn, but its click goes nowhere.
  if (modal_button("Done", row.x + width, row.y, "Done", true).clicked && done) *done = true;
}
}  // namespace

std::string_view sharing_line(bool consent) noexcept {
  return consent ? "Counts go out in small batches in the background." : "Nothing is sent.";
}

void usage_sharing_panel(const UsageSharingPanel& u) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float width = u.width;
  const auto label = [&](std::string_view text, float size, th::Color colour) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = pw::paint_wrapped_text(dl, text, colour, {at.x, at.y}, width, size);
    ImGui::Dummy(ImVec2(width, h));
  };
  label(u.title, 16.5f, th::rgb(255, 255, 255));
  if (!u.subtitle.empty()) {
    space(2);
    label(u.subtitle, 12.5f, th::k_text_dim);
  }
  space(12);
  // The switch row: the pill, and two painted lines that take no room of their own.
  const ImVec2 row = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, 30));
  // A null consent draws the switch as Off, and clicks on it change nothing.
  const bool on = u.consent && *u.consent;
  if (::app::widgets::choice_pill({row.x, row.y, row.x + 64, row.y + 28}, "privacy_toggle", on ? "On" : "Off",
                                  on, k_accent)
          .clicked &&
      u.consent)
    *u.consent = !on;
  // cy is the middle of the 30-point row, and tx leaves 14 points after the 64-point pill.
  const float cy = row.y + 15, tx = row.x + 64 + 14;
  pw::paint_text(dl, pw::k_left_center, "Share anonymous usage", th::k_text, {tx, cy - 7}, 13);
  // Reads the flag again instead of using on, so this line tells the new choice on the frame of
  // the click, while the pill follows on the next.
  pw::paint_text(dl, pw::k_left_center, sharing_line(u.consent && *u.consent), th::k_text_dim, {tx, cy + 9},
                 11);
  space(14);
  usage_disclosure("SENT WHILE THIS IS ON");
  space(10);
  label(
      "Turning it off deletes anything not yet sent, and the random ID. The assistant's own requests never "
      "go "
      "through usage data.",
      11.5f, th::k_text_faint);
  privacy_footer(width, u.done);
  ImGui::PopStyleVar();
}

}  // namespace app::app
