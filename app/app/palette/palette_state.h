#pragma once
// The command palette's state in the application object, and the one way to open it.

#include <cstddef>
#include <string>
#include <string_view>

namespace app::app {
struct App;
}

namespace app::palette {

struct PaletteState {
  bool open = false;
  std::string query;
  std::size_t highlight = 0;    // the highlighted row
  bool focus_request = false;   // the query field asks for the keyboard next frame
  bool scroll_request = false;  // scroll the highlighted row into view
};

// The palette's own state.
PaletteState& state(app::App& app);
const PaletteState& state(const app::App& app);

// Opens the palette with `query`, the first row highlighted and the query field focused;
// closes the shortcuts overlay and asks for the sound list when it is not read yet. Main thread.
void open_palette(app::App& app, std::string_view query);

}  // namespace app::palette
