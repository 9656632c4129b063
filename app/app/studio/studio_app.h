#pragma once
// Plugin Studio's screen and requests over the application object.

#include "app/features/studio/studio_ui.h"

namespace app::app {
struct App;
}

namespace app::studio_ui {

StudioState& studio_state(app::App& app);

// Opens the plugin folder named by the slug and shows the screen.
void load_studio_session(app::App& app, const std::string& slug);
// Sends the composer's text; founds the plugin first when none is open.
void send_studio_request(app::App& app);
// Attaches one dropped file; a file that is no picture becomes an error notice.
void attach_picture(app::App& app, const std::filesystem::path& file);
// Sends the open plugin to the gallery on a worker; nothing without assistant credentials.
void submit_plugin(app::App& app);
// The "plugin_studio" action: shows or hides the screen.
void toggle_studio(app::App& app);

// The frame's steps of the open screen over the application (new builds, panel pictures, the
// demo's request), then the screen, and what it asked for: true when it is open; false and
// nothing drawn otherwise.
bool studio_screen(app::App& app, panels::Rect area);
// True while $TEMBRIX_STUDIO_ASK's scripted request has not yet been sent, answered and
// saved; a screenshot run waits for it.
bool studio_demo_pending(app::App& app);

// Every queued outside-agent request, oldest first.
void outside_requests_step(app::App& app);

}  // namespace app::studio_ui
