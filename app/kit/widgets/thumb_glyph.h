#pragma once
// A thumb glyph (up or down) drawn with lines, for the rating toggles. Main thread, inside a frame.

#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace app::inspector::space {

// The glyph centred in `r`: the cuff and the hand's outline in `colour`; `up` false mirrors it
// vertically (a thumb down). A fully transparent colour draws nothing.
void paint_thumb(ImDrawList* painter, ::panels::Rect r, ::panels::theme::Color colour, bool up);

}  // namespace app::inspector::space
