#pragma once
// The meter picker's APPLY FROM row: chips with one current entry. Main thread, inside a
// frame.

#include <cstddef>
#include <string>
#include <vector>

#include "panels/geometry.h"

namespace app::tempo_ui {

// The chips' rectangles from `origin` (their top left): each as wide as its label at 10.5
// points plus 16, 20 high, 3 apart.
std::vector<panels::Rect> apply_from_row_rects(panels::Vec2 origin, const std::vector<float>& label_widths);

// Draws the chips at `origin`, the one at `current` selected in the accent colour (an index
// past the end selects none); a click makes its chip current. Returns the row's rectangle.
panels::Rect apply_from_row(panels::Vec2 origin, const std::vector<std::string>& labels,
                            std::size_t& current);

}  // namespace app::tempo_ui
