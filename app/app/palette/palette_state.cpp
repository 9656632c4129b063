/*
 * Fetches the palette's record from the application's view states and prepares it for an opening.
 * Calling open_palette while the palette is already open starts it over with the new query.
 */
#include "app/app/palette/palette_state.h"

#include "app/app/app.h"
#include "app/app/shortcuts/overlay_window.h"
#include "app/app/sounds/sound_library_app.h"
#include "app/features/sounds/sound_library.h"

namespace app::palette {

PaletteState& state(app::App& app) { return app.view_states.of<PaletteState>(); }
const PaletteState& state(const app::App& app) { return app.view_states.read<PaletteState>(); }

// Entries are rebuilt each frame, so sounds read after opening can still appear.
void open_palette(app::App& app, std::string_view query) {
  palette::state(app).open = true;
  palette::state(app).query = std::string(query);
  palette::state(app).highlight = 0;
  palette::state(app).focus_request = true;
  shortcuts::overlay_state(app).open = false;
  shortcuts::overlay_state(app).hold_tracking = false;
  // The palette offers the sounds of the list by name.
  if (!app.shared_views.sounds.entries) sounds_ui::request_sound_list(app);
}

}  // namespace app::palette
