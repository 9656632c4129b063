/*
 * Draws the lower panel as a 28-point tab bar with the chosen tab's content under it. Tab choice,
 * inspector flag and inspector width live in app.panels, which the chips change directly. The
 * width left after the inspector is settled first, because the tab content is then laid out up to
 * content_right.
 */
#include "app/views/lower_tabs.h"

#include <imgui.h>

#include <algorithm>

#include "app/app/app.h"
#include "app/browser/plugin_browser.h"
#include "app/mixer/mixer_panel.h"
#include "app/widgets/widgets.h"
#include "panels/theme.h"

namespace app::views {

void lower_tabs(app::App& app, const Area& a) {
  namespace theme = panels::theme;
  ImDrawList* p = a.painter;
  p->AddRectFilled(ImVec2(a.rect.left, a.rect.top), ImVec2(a.rect.right, a.rect.bottom),
                   theme::packed(theme::k_panel));
  p->AddRectFilled(ImVec2(a.rect.left, a.rect.top), ImVec2(a.rect.right, a.rect.top + 28),
                   theme::packed(theme::k_bar));
  p->AddLine(ImVec2(a.rect.left, a.rect.top + 27.5f), ImVec2(a.rect.right, a.rect.top + 27.5f),
             theme::packed(theme::k_line));
  static constexpr const char* k_labels[] = {"Mixer", "Editor", "Plugins", "Reference"};
  float x = a.rect.left + 8;
  for (int i = 0; i < 4; ++i) {
    // The index is cast to LowerTab, so the labels must stay in that enum's order, as must k_need
    // below.
    const auto tab = static_cast<layout::LowerTab>(i);
    const bool on = app.panels.lower_tab == tab;
    if (widgets::chip(k_labels[i], {x, a.rect.top + 4, x + 76, a.rect.top + 24}, k_labels[i], on).clicked)
      app.panels.lower_tab = tab;
    // 76 points of chip and a 4-point gap.
    x += 80;
  }
  // The inspector beside the tab's content when the content leaves it 450 points.
  const bool on = app.panels.inspector_open;
  if (widgets::chip("insp_toggle", {a.rect.right - 90, a.rect.top + 4, a.rect.right - 6, a.rect.top + 23},
                    "Inspector", on, theme::k_text_dim)
          .clicked)
    app.panels.inspector_open = !on;
  float content_right = a.rect.right;
  if (!app.panels.lower_collapsed && on) {
    // The least width each tab keeps for itself before the inspector may take room.
    static constexpr float k_need[] = {400, 620, 440, 720};
    const float need = k_need[static_cast<int>(app.panels.lower_tab)];
    const float w = a.rect.width();
    if (need <= w - 450) {
      // In a 1000-point mixer tab, need is 400, so the inspector gets 450 to 600: a saved width of
      // 700 becomes 600 and leaves the mixer its 400. The outer max keeps the upper bound from
      // falling below 450, as clamp requires.
      const float i =
          std::clamp(app.panels.inspector_width, 450.0f, std::max(std::min(w - need, 620.0f), 450.0f));
      content_right = a.rect.right - i;
      child_area("lower_insp", {a.rect.right - i, a.rect.top + 28, a.rect.right, a.rect.bottom},
                 [&](const Area& area) { view(Slot::inspector)(app, area); });
    }
  }
  if (app.panels.lower_tab == layout::LowerTab::mixer)
    child_area("mixer", {a.rect.left, a.rect.top + 28, content_right, a.rect.bottom},
               [&app](const Area& m) { mixer::mixer_panel(app, m); });
  else if (app.panels.lower_tab == layout::LowerTab::plugins)
    child_area("plugins", {a.rect.left, a.rect.top + 28, content_right, a.rect.bottom},
               [&app](const Area& m) { browser::plugin_browser(app, m); });
}

}  // namespace app::views
