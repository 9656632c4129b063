#include "app/views/side_panels.h"

#include <imgui.h>

#include "app/app/app.h"
#include "app/shortcuts/actions.h"
#include "app/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::views {

// The assistant panel. This build has no assistant service to sign in to or connect, so the
// panel is never connected and never busy: its rail shows a grey dot, and the full panel says
// what the assistant would need instead of a conversation.
namespace {

namespace theme = panels::theme;

// Opens the full panel from the rail; a squeezed window makes room by closing the left panel.
void open_full_panel(app::App& app) {
  app.panels.assistant_open = true;
  if (app.regions.squeezed && !app.panels.rail) {
    app.panels.sounds_open = false;
    app.panels.files_open = false;
  }
  app.panels.rail = false;
  if (!app.layout_pending) app.layout_pending = app.frame_time;
}

void panel_fill(ImDrawList* p, const panels::Rect& r) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), theme::packed(theme::k_panel));
  p->AddLine(ImVec2(r.left + 0.5f, r.top), ImVec2(r.left + 0.5f, r.bottom), theme::packed(theme::k_line));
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

void assistant_panel(app::App& app, const Area& a) {
  const panels::Rect P = a.rect;
  if (P.width() < 2 || P.height() < 2) return;
  ImDrawList* p = a.painter;
  panel_fill(p, P);
  // Header.
  const float hy = P.top + 17;
  p->AddRectFilled(ImVec2(P.left, P.top), ImVec2(P.right, P.top + 34), theme::packed(theme::k_bar));
  p->AddLine(ImVec2(P.left, P.top + 34.5f), ImVec2(P.right, P.top + 34.5f), theme::packed(theme::k_line));
  const panels::Rect title = panels::widgets::paint_text(p, panels::widgets::k_left_center, "Assistant",
                                                         theme::k_text, {P.left + 14, hy}, 13.5f);
  p->AddCircleFilled(ImVec2(title.right + 12, hy + 0.5f), 3, theme::packed(theme::k_text_faint));
  panels::widgets::paint_text(p, panels::widgets::k_left_center, "Not signed in", theme::k_text_dim,
                              {title.right + 20, hy + 0.5f}, 11);
  bool& settings_view = *ImGui::GetStateStorage()->GetBoolRef(ImGui::GetID("asst_settings_view"), false);
  if (widgets::chip("asst_settings", {P.right - 66, hy - 10, P.right - 8, hy + 10}, "Settings", settings_view)
          .clicked)
    settings_view = !settings_view;
  const widgets::Response fresh =
      widgets::chip("asst_new", {P.right - 110, hy - 10, P.right - 70, hy + 10}, "New", false);
  widgets::hover_text(fresh, "Start a new conversation");  // nothing to clear without a conversation

  // Body: what the assistant would need.
  const char* text =
      settings_view ? "Assistant settings belong to an assistant service, which this build does not have."
                    : "The assistant is not part of this build: it needs a Tembrix account or your own model "
                      "access, and neither can be connected here. Everything else works without it.";
  ImGui::SetCursorScreenPos(ImVec2(P.left + 13, P.top + 45));
  ImGui::PushTextWrapPos(P.right - 12 - ImGui::GetWindowPos().x);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(theme::k_text_dim));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
}

void assistant_rail(app::App& app, const Area& a) {
  const panels::Rect P = a.rect;
  if (P.width() < 2 || P.height() < 2) return;
  ImDrawList* p = a.painter;
  panel_fill(p, P);
  const bool squeezed_only = app.regions.squeezed && !app.panels.rail;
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
  if (open.clicked || talk.clicked) open_full_panel(app);
}

}  // namespace app::views
