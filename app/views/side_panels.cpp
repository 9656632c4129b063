#include "app/views/side_panels.h"

#include <imgui.h>

#include <algorithm>

#include "app/views/view_io.h"
#include "app/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::views {

// The assistant panel. This build has no assistant service to sign in to or connect, so the
// panel is never connected and never busy: its rail shows a grey dot, and the full panel says
// what the assistant would need instead of a conversation.
namespace {

namespace theme = panels::theme;

constexpr float k_assistant_header = 34;
constexpr float k_composer_height = 20 + 2 * 10;  // one text line and its margins
constexpr float k_block_margin_x = 12, k_block_margin_y = 10;

void panel_fill(ImDrawList* p, const panels::Rect& r) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), theme::packed(theme::k_panel));
  p->AddLine(ImVec2(r.left, r.top), ImVec2(r.left, r.bottom), theme::packed(theme::k_line));
}

}  // namespace

std::string assistant_rail_tip(bool squeezed_only, bool connected) {
  if (squeezed_only)
    return "The window is too narrow for the full panel next to the left panel. Click to open it (the left "
           "panel "
           "closes).";
  return connected ? "Open the assistant: ask for changes in plain words."
                   : "Open the assistant to connect it. Everything else works without it.";
}

AssistantLayout assistant_layout(const panels::Rect& P, float block_height) {
  AssistantLayout l;
  l.header = {P.left, P.top, P.right, P.top + k_assistant_header};
  l.body = {P.left + 1, P.top + k_assistant_header + 1, P.right, P.bottom};
  const float composer_top = std::max(l.body.top, P.bottom - k_composer_height);
  l.composer = {l.body.left, composer_top, P.right, P.bottom};
  const float block_bottom = std::min(l.body.top + block_height, composer_top);
  l.block = {l.body.left, l.body.top, P.right, block_bottom};
  l.conversation = {l.body.left, block_bottom, P.right, composer_top};
  return l;
}

std::string assistant_block_text(bool settings_view) {
  return settings_view ? "Assistant settings belong to the assistant service, which this build does not have."
                       : "Sign in to use the assistant. This build has no assistant service to sign in to; "
                         "everything else works without it.";
}

// Never connected and never busy: nothing of the application changes the panel.
void assistant_panel(const Area& a) {
  const panels::Rect P = a.rect;
  if (P.width() < 2 || P.height() < 2) return;
  ImDrawList* p = a.painter;
  panel_fill(p, P);
  // Header.
  const float hy = P.top + k_assistant_header * 0.5f;
  p->AddRectFilled(ImVec2(P.left, P.top), ImVec2(P.right, P.top + k_assistant_header),
                   theme::packed(theme::k_bar));
  p->AddLine(ImVec2(P.left, P.top + k_assistant_header), ImVec2(P.right, P.top + k_assistant_header),
             theme::packed(theme::k_line));
  const panels::Rect title = panels::widgets::paint_text(p, panels::widgets::k_left_center, "Assistant",
                                                         theme::k_text, {P.left + 14, hy}, 13.5f);
  p->AddCircleFilled(ImVec2(title.right + 12, hy + 0.5f), 3, theme::packed(theme::k_text_faint));
  panels::widgets::paint_text(p, panels::widgets::k_left_center, "Not signed in", theme::k_text_dim,
                              {title.right + 20, hy + 0.5f}, 11);
  bool& settings_view = *ImGui::GetStateStorage()->GetBoolRef(ImGui::GetID("asst_settings_view"), false);
  if (widgets::chip("asst_settings", {P.right - 66, hy - 10, P.right - 8, hy + 10}, "Settings", settings_view)
          .clicked)
    settings_view = !settings_view;
  // "New" empties the conversation when no request runs; without a service there is none.
  const widgets::Response fresh =
      widgets::chip("asst_new", {P.right - 110, hy - 10, P.right - 70, hy + 10}, "New", false);
  widgets::hover_text(fresh, "Start a new conversation");

  // Body: the settings block or the sign-in prompt, the (empty) conversation, the composer.
  const std::string text = assistant_block_text(settings_view);
  const float text_width = P.width() - 1 - 2 * k_block_margin_x;
  const float text_height =
      panels::widgets::paint_wrapped_text(nullptr, text, theme::k_text_dim, {}, text_width, 12);
  const AssistantLayout l = assistant_layout(P, text_height + 2 * k_block_margin_y);
  if (settings_view) {
    p->AddRectFilled(ImVec2(l.block.left, l.block.top), ImVec2(l.block.right, l.block.bottom),
                     theme::packed(theme::k_bar));
    p->AddLine(ImVec2(l.block.left, l.block.bottom - 1), ImVec2(l.block.right, l.block.bottom - 1),
               theme::packed(theme::k_line));
  }
  p->PushClipRect(ImVec2(l.block.left, l.block.top), ImVec2(l.block.right, l.block.bottom), true);
  panels::widgets::paint_wrapped_text(p, text, theme::k_text_dim,
                                      {l.block.left + k_block_margin_x, l.block.top + k_block_margin_y},
                                      text_width, 12);
  p->PopClipRect();
  // The composer: a text field that takes no typing while no assistant can answer.
  p->AddRectFilled(ImVec2(l.composer.left, l.composer.top), ImVec2(l.composer.right, l.composer.bottom),
                   theme::packed(theme::k_panel));
  const panels::Rect field{l.composer.left + k_block_margin_x, l.composer.top + k_block_margin_y,
                           l.composer.right - k_block_margin_x, l.composer.bottom - k_block_margin_y};
  if (field.width() > 0 && field.height() > 0) {
    p->AddRectFilled(ImVec2(field.left, field.top), ImVec2(field.right, field.bottom),
                     theme::packed(theme::k_window), 3);
    p->AddRect(ImVec2(field.left + 0.5f, field.top + 0.5f), ImVec2(field.right - 0.5f, field.bottom - 0.5f),
               theme::packed(theme::k_divider), 3);
    panels::widgets::text_clipped(p, {field.left + 8, field.top, field.right - 8, field.bottom},
                                  "Ask for a change\u2026", theme::k_text_faint, 12);
    widgets::hover_text(widgets::sense("asst_composer", field),
                        "The assistant is not part of this build, so there is no one to ask.");
  }
}

void assistant_rail(const ViewIo& io, const Area& a) {
  const panels::Rect P = a.rect;
  if (P.width() < 2 || P.height() < 2) return;
  ImDrawList* p = a.painter;
  panel_fill(p, P);
  const bool squeezed_only = io.requests.assistant_squeezed();
  const widgets::Response open =
      widgets::icon_button("rail_open", {P.left + 7, P.top + 8, P.left + 37, P.top + 38}, 40, false);
  std::string tip = "Assistant";
  if (const std::string keys = shortcuts::shortcut_text("ask"); !keys.empty()) tip += "  " + keys;
  widgets::hover_text(open, tip + "\n" + assistant_rail_tip(squeezed_only, false));
  const float dot_y = P.top + 50;
  p->AddCircleFilled(ImVec2((P.left + P.right) * 0.5f, dot_y), 3.5f, theme::packed(theme::k_text_faint));
  const widgets::Response talk = widgets::icon_button(
      "rail_mic", {P.left + 7, dot_y + 14, P.left + 37, dot_y + 42}, 34, false, theme::k_record);
  widgets::hover_text(talk, "Talk to the assistant\nHold the talk key and say what you want.");
  if (open.clicked || talk.clicked) io.requests.open_assistant_panel();
}

}  // namespace app::views
