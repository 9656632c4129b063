#pragma once
// The main window: background, top bar, status strip, left panel, assistant panel,
// arrangement and lower panel, then the splitters. Main thread, once per frame.

#include "panels/geometry.h"

namespace app::app {
struct App;
}

namespace app::layout {

void main_layout(app::App& app);

struct Split {
  bool double_clicked = false;
  float delta = 0;
};
// A 1-point splitter line between panels: hover and drag grow it to 2 points (#6e757f
// hovered, #e3a545 dragged) and report the drag along its axis and a double click.
Split splitter(panels::Rect line, bool vertical, const char* name);

}  // namespace app::layout
