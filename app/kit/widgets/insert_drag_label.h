#pragma once
// The label that follows the pointer while an insert is dragged to another channel: a pill
// with "Move <device> to <channel>" or "Copy <device> to <channel>" (the caller's text) and,
// for a copy, a round plus badge. Main thread, painted on top of the frame.

#include <string>

#include "panels/geometry.h"

struct ImDrawList;

namespace app::track_inserts {

// Where the parts of the label stand for a text `text_width` points wide (measured at 11
// points) with the pointer at `pointer`.
struct InsertDragLabel {
  panels::Rect pill;
  float text_x = 0;             // the text's left edge, centred vertically in the pill
  bool badge = false;           // a copy's plus badge
  panels::Vec2 badge_centre{};  // radius 6.5
};
InsertDragLabel insert_drag_label(float text_width, bool copy, panels::Vec2 pointer) noexcept;

void paint_insert_drag_label(ImDrawList* painter, const std::string& text, bool copy, panels::Vec2 pointer);

}  // namespace app::track_inserts
