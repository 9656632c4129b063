#pragma once
// The device selection and windows of the track headers' slots over the application object.

#include "app/features/arrange/instrument_slot.h"

namespace app::app {
struct App;
}

namespace app::track_inserts {

// Selects the device of a channel (a track id or "master") and opens the inspector on it
// (`app::app::select_device`); a track becomes the selected track too.
void select_device(app::App& app, const std::string& target, const std::string& device);

// Selects the device; a running hosted plugin gets "fx_open_editor", a stopped one a status-line
// error; a built-in device opens in the floating device window.
void open_plugin_window(app::App& app, const std::string& track_id, const model::Plugin& device);

}  // namespace app::track_inserts
