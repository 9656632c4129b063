#pragma once
// The button family of the project views (the home's rows, the welcome screen, the project
// dialogs): styles numbered 0 Primary, 1 Secondary, 2 Danger, 3 and above Ghost. Main thread,
// inside a frame.

#include <string_view>

#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"

namespace app::projects_ui {

inline constexpr int k_primary = 0, k_secondary = 1, k_danger = 2, k_ghost = 3;

struct ButtonLook {
  bool filled = true;  // a Ghost button has no fill until hovered
  panels::theme::Color fill, label, outline;
};
// The look of `style`, hovered or not.
ButtonLook button_look(int style, bool hovered);

// Paints a button over the rectangle of `r`: rounded fill, outline, label centred at 12 pt.
void paint_project_button(const widgets::Response& r, std::string_view label, int style);
// A button over `rect` under `id`; a disabled one is drawn quiet (no fill for Ghost, muted
// label) and its clicks are dropped from the response.
widgets::Response rect_button(panels::Rect rect, std::string_view id, std::string_view label, int style,
                              bool enabled);
// A button placed by the toolkit's layout: 28 high, label width + 28 wide, at least 72.
widgets::Response flow_button(std::string_view id, std::string_view label, int style);
// The width flow_button gives a label.
float flow_button_width(std::string_view label);

}  // namespace app::projects_ui

namespace app::firstrun {

// A button whose right edge is at `right`, centred on `center_y`, label width + 26 wide.
widgets::Response project_button(float right, float center_y, float height, std::string_view id,
                                 std::string_view label, int style);

}  // namespace app::firstrun
