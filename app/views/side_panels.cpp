/*
 * Draws the narrow rail shown in place of the assistant panel: an open button, a status dot and a
 * talk button, stacked from the top. The rail keeps no state; it asks io.requests whether it is
 * squeezed and sends a click back through the same object.
 */
#include "app/views/side_panels.h"

#include <imgui.h>

#include "app/views/view_io.h"
#include "app/widgets/widgets.h"
#include "panels/theme.h"
#include "ui/actions/actions.h"

namespace app::views {

// The rail that stands for the assistant panel when it is folded or squeezed: its open button
// (or its talk button) opens the panel.
namespace {

namespace theme = panels::theme;

// The line runs down the left edge, where the rail meets the rest of the window.
void panel_fill(ImDrawList* p, const panels::Rect& r) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), theme::packed(theme::k_panel));
  p->AddLine(ImVec2(r.left, r.top), ImVec2(r.left, r.bottom), theme::packed(theme::k_line));
}

}  // namespace

std::string assistant_rail_tip(bool squeezed_only, bool connected) {
  // Being squeezed wins over the connection state, since the reader needs to know that opening
  // closes the left panel.
  if (squeezed_only)
    return "The window is too narrow for the full panel next to the left panel. Click to open it (the left "
           "panel "
           "closes).";
  return connected ? "Open the assistant: ask for changes in plain words."
                   : "Open the assistant to connect it. Everything else works without it.";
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
  // The shortcut is added only when the "ask" action has one, so the tip has no trailing gap
  // otherwise.
  if (const std::string keys = shortcuts::shortcut_text("ask"); !keys.empty()) tip += "  " + keys;
  widgets::hover_text(open, tip + "\n" + assistant_rail_tip(squeezed_only, false));
  // The open button ends at 38, the dot is centred at 50, and the talk button runs from 64 to 92.
  const float dot_y = P.top + 50;
  p->AddCircleFilled(ImVec2((P.left + P.right) * 0.5f, dot_y), 3.5f, theme::packed(theme::k_text_faint));
  const widgets::Response talk = widgets::icon_button(
      "rail_mic", {P.left + 7, dot_y + 14, P.left + 37, dot_y + 42}, 34, false, theme::k_record);
  widgets::hover_text(talk, "Talk to the assistant\nHold the talk key and say what you want.");
  // Both buttons lead to the same request.
  if (open.clicked || talk.clicked) io.requests.open_assistant_panel();
}

}  // namespace app::views
