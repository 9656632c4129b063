#pragma once
// The tooltip of a control that stands for an action: its title with the key caps of its
// shortcut on the first line, then its one-sentence description. Main thread, inside a frame.

#include <string>
#include <string_view>
#include <vector>

#include "app/kit/widgets/widgets.h"

namespace app::shortcuts {

// The width of the caps strip: the caps, 3 apart, plus 4 (0 without keys).
float shortcut_strip_width(const std::vector<std::string>& keys);
// The first tooltip line: `title` at 12 points, then the caps strip 18 high whose caps run from
// its right end leftwards, the last key first, so that they read in key order.
void shortcut_tooltip_row(std::string_view title, const std::vector<std::string>& keys);
// While `r` is hovered: the tooltip of the action `id` (its title, its first binding's caps and
// its description). Unknown ids show nothing.
void hover_with_shortcut(const widgets::Response& r, std::string_view id);

}  // namespace app::shortcuts
