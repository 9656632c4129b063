/*
 * Lays out and draws a centred panel sized to its notes, then acts on how it was closed. The notes
 * are measured first, since the panel's top and the buttons both depend on their total height.
 * Clicks and keys set two flags during drawing, and the update state changes after the window has
 * ended.
 */
#include "app/app/cloud/whats_new_panel.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app/cloud/update_run.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/modal.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/shell/shell.h"
#include "app/kit/widgets/draw.h"
#include "engine/analytics/queue.h"
#include "engine/update/state.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::cloud_ui {
namespace {

namespace tu = update;
namespace theme = panels::theme;
namespace pw = panels::widgets;

}  // namespace

void whats_new_step(const views::ViewIo& io) {
  const std::optional<tu::WhatsNew> news = tu::whats_new();
  // The news stays in the state while this returns early, so the panel appears once recording or
  // the count-in is over.
  if (!news || io.snap.transport.recording || io.snap.transport.count_in) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // At least 20 stays free on each side until the panel reaches 560: a window 500 wide gives a
  // panel of 460 and a text width of 396.
  const float w = std::min(vp->Size.x - 40, 560.0f);
  // The lines start 54 in and wrap at the panel width less 64, 10 short of its right edge.
  const float text_w = w - 64;
  // Measuring pass: the null draw list paints nothing. Text width, size and the gap of 16 must
  // match the drawing loop below, or the notes would run into the buttons.
  float lines_h = 0;
  for (const std::string& line : news->lines)
    lines_h += pw::paint_wrapped_text(nullptr, line, theme::k_text, {0, 0}, text_w, 13) + 16;
  // Half of 150 for the heading, the notes, and 78 for the button area. Notes 120 high give 348 in
  // all, so 174; without notes the same sum is 228, hence 114.
  const float half = news->lines.empty() ? 114 : (lines_h + 150 + 78) / 2;
  const ImVec2 c(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2);
  const ImVec2 min(c.x - w / 2, c.y - half), max(c.x + w / 2, c.y + half);

  bool close = false, changelog = false;
  constexpr ImGuiWindowFlags k_flat = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse;
  // The window covers the whole viewport, and its translucent background is the dimming; the panel
  // itself is only a rectangle drawn inside it.
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 170));
  if (ImGui::Begin("whats_new_panel", nullptr, k_flat)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, IM_COL32(25, 27, 30, 255), 10);
    widgets::hairline_outline(dl, {min.x, min.y, max.x, max.y}, widgets::col(theme::k_divider), 10);
    const float l = min.x + 32, t = min.y;
    dl->AddRectFilled(ImVec2(l, t + 34), ImVec2(l + 34, t + 37), widgets::col(theme::k_accent));
    pw::paint_text(dl, pw::k_left_center, "WHAT'S NEW", theme::k_accent, {l, t + 52}, 11);
    pw::paint_text(dl, pw::k_left_center, "Tembrix " + news->version, theme::k_text, {l, t + 74 + 8}, 30);
    pw::paint_text(dl, pw::k_left_center, "You're up to date. Here's what you just got.", theme::k_text_dim,
                   {l, t + 114 + 4}, 13);
    // Starts at the 150 counted as heading in the height, so the last gap ends 12 above the
    // buttons.
    float y = t + 150;
    for (const std::string& line : news->lines) {
      dl->AddCircleFilled(ImVec2(min.x + 38, y + 9), 3, widgets::col(theme::k_accent));
      y += pw::paint_wrapped_text(dl, line, theme::k_text, {min.x + 54, y}, text_w, 13) + 16;
    }
    // The buttons, 66 above the bottom.
    const float by = max.y - 66;
    ImGui::SetCursorScreenPos(ImVec2(l, by));
    // The hover test repeats the button's rectangle because the invisible button draws nothing;
    // change both together, along with the painted shape.
    const bool go_hover = ImGui::IsMouseHoveringRect(ImVec2(l, by), ImVec2(l + 132, by + 34));
    if (ImGui::InvisibleButton("whats_new_go", ImVec2(132, 34))) close = true;
    dl->AddRectFilled(ImVec2(l, by), ImVec2(l + 132, by + 34),
                      go_hover ? IM_COL32(250, 182, 76, 255) : widgets::col(theme::k_accent), 6);
    pw::paint_text(dl, pw::k_center, "Let's go", theme::rgb(26, 20, 8), {l + 66, by + 17}, 14);
    ImGui::SetCursorScreenPos(ImVec2(l + 150, by));
    const bool more_hover = ImGui::IsMouseHoveringRect(ImVec2(l + 150, by), ImVec2(l + 300, by + 34));
    // This button sets both flags: the page opens and the panel closes as well.
    if (ImGui::InvisibleButton("whats_new_more", ImVec2(150, 34))) close = changelog = true;
    pw::paint_text(dl, pw::k_center, "Everything that changed",
                   more_hover ? theme::k_text : theme::k_text_dim, {l + 225, by + 17}, 13);
    // A click on the dimming closes the panel, as does Escape.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsMouseHoveringRect(min, max)) close = true;
    ::app::shell::note_escape_layer();
    // False turns key repeat off, so a held Escape counts once.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
  }
  // End is due whatever Begin returned, and the pops match the one colour and two style variables
  // pushed above.
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  if (close) tu::clear_whats_new();
  if (changelog) open_update_page(changelog_address());
}

void apply_whats_new_fixture() {
  // Tests whether there is an answer at all, not what it is: a state already made is kept, and
  // otherwise one is made as a test run.
  if (!tu::updates_test_run()) (void)tu::create_update_state(tu::Prefs{}, true, analytics::build_version());
  tu::set_whats_new(tu::WhatsNew{"0.9.7",
                                 {"Plugin Studio is here: describe the effect or instrument you want and "
                                  "Tembrix builds it for you, sound and "
                                  "looks.",
                                  "Keep talking to change it: more bite, another knob, a different look.",
                                  "Happy with it? Submit to the gallery sends your plugin to us for review, "
                                  "to be shared as a free download."}});
}

}  // namespace app::cloud_ui
