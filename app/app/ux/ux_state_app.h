#pragma once
// The window's interface state over the application object.

#include "app/features/ux/ux_state.h"

namespace app::app {
struct App;
}

namespace app::ux {

// The window's records of both files, kept among the view states: the views that read or
// change them (the sound browser, the picker, the layout, the clip editor choice) reach them
// here. Main thread.
UxState& state(app::App& app);

const UxState& state(const app::App& app);

UiPrefs& ui_prefs(app::App& app);

const UiPrefs& ui_prefs(const app::App& app);

// The app's Waveform / Notes choice written to ui.json in the settings folder; nothing is
// written without a settings folder.
void save_audio_editor_view(app::App& app);

}  // namespace app::ux
