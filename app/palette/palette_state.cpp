#include "app/palette/palette_state.h"

#include "app/app/app.h"
#include "app/sounds/sound_library.h"

namespace app::palette {

void open_palette(app::App& app, std::string_view query) {
  app.palette.open = true;
  app.palette.query = std::string(query);
  app.palette.highlight = 0;
  app.palette.focus_request = true;
  app.shortcuts_overlay.open = false;
  app.shortcuts_overlay.hold_tracking = false;
  // The palette offers the sounds of the list by name.
  if (!sounds::sounds(app).entries) sounds::request_sound_list(app);
}

}  // namespace app::palette
