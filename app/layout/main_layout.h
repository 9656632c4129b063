#pragma once
// The main window: background, top bar, status strip, left panel, assistant panel,
// arrangement and lower panel, then the splitters. Main thread, once per frame.

namespace app::app {
struct App;
}

namespace app::layout {

void main_layout(app::App& app);

}  // namespace app::layout
