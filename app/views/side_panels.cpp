#include "app/views/side_panels.h"

#include <imgui.h>

#include "app/app/app.h"
#include "app/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::views {
namespace {

namespace theme = panels::theme;

void panel(const Area& a, const char* title) {
  ImDrawList* p = a.painter;
  p->AddRectFilled(ImVec2(a.rect.left, a.rect.top), ImVec2(a.rect.right, a.rect.bottom),
                   theme::packed(theme::k_panel));
  panels::widgets::caps(p, panels::widgets::k_left_center, title, theme::k_text_dim,
                        {a.rect.left + 14, a.rect.top + 18});
  p->AddLine(ImVec2(a.rect.left, a.rect.top + 34.5f), ImVec2(a.rect.right, a.rect.top + 34.5f),
             theme::packed(theme::k_line));
}

}  // namespace

void sounds_placeholder(app::App&, const Area& a) { panel(a, "Sounds"); }

void assistant_placeholder(app::App& app, const Area& a) {
  panel(a, "Assistant");
  if (widgets::icon_button("fold", {a.rect.right - 30, a.rect.top + 6, a.rect.right - 8, a.rect.top + 28}, 0,
                           false)
          .clicked)
    app.panels.rail = true;
}

void assistant_rail(app::App& app, const Area& a) {
  ImDrawList* p = a.painter;
  p->AddRectFilled(ImVec2(a.rect.left, a.rect.top), ImVec2(a.rect.right, a.rect.bottom),
                   theme::packed(theme::k_panel));
  p->AddLine(ImVec2(a.rect.left + 0.5f, a.rect.top), ImVec2(a.rect.left + 0.5f, a.rect.bottom),
             theme::packed(theme::k_line));
  if (widgets::icon_button("unfold", {a.rect.left + 11, a.rect.top + 8, a.rect.left + 33, a.rect.top + 30}, 0,
                           false)
          .clicked)
    app.panels.rail = false;
}

}  // namespace app::views
