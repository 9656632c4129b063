#pragma once
// A floating area above the window's content, framed as the toolkit's windows are. Main
// thread, inside a frame.

#include <functional>

#include "panels/geometry.h"

namespace app::app {

// Where a floating area goes: its id, the point it is anchored at and where that point lies on
// the area (0..1 across and down: 0.5, 0 is the middle of its top edge), and whether it is drawn
// in front of every other area.
struct FloatingArea {
  const char* id = "";
  panels::Vec2 at;
  panels::Vec2 pivot;
  bool front = true;
};

// Draws `contents` in `area`, sized to them, inside a frame whose fill, outline and corner
// rounding are the current style's window look, 12 points in from the left and right and 8 from
// the top and bottom. True while the pointer is over the area.
bool show_floating_area(const FloatingArea& area, const std::function<void()>& contents);

}  // namespace app::app
