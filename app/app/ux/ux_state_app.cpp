/*
 * Reaches the UxState and UiPrefs records in app.view_states and writes the preferences to
 * ui.json. The mutable accessors go through of(), the const ones through read().
 */
#include "app/app/ux/ux_state_app.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "engine/library/atomic_write.h"
#include "engine/platform/folders.h"
#include "engine/util/json_depth.h"

namespace app::ux {

void save_audio_editor_view(app::App& app) {
  const std::filesystem::path dir = ::platform::settings_dir();
  // An empty dir would make the path below relative to the working directory.
  if (dir.empty()) return;
  save_ui_prefs(ui_prefs(app), dir / "ui.json");
}

UxState& state(app::App& app) { return app.view_states.of<UxState>(); }

const UxState& state(const app::App& app) { return app.view_states.read<UxState>(); }

UiPrefs& ui_prefs(app::App& app) { return app.view_states.of<UiPrefs>(); }

const UiPrefs& ui_prefs(const app::App& app) { return app.view_states.read<UiPrefs>(); }

}  // namespace app::ux
