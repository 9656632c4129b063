#pragma once
// The assistant panel over the application object.

#include "app/features/assistant/assistant_view.h"

namespace app::app {
struct App;
}

namespace app::assistant {

// What the panel needs of the application, as this run allows it.
Services services_of(app::App& app);

// Opens the assistant panel with a request from elsewhere: it is sent when the assistant can
// take it, else it waits in the composer.
void send_request(app::App& app, std::string text);
// Whether a request from elsewhere waits for the panel to take it, or a request runs (never
// before the panel's view is made).
bool request_running(const app::App& app);
// Whether a connection check runs or a request from elsewhere waits to be started.
bool busy(const app::App& app);

// The same over the application's view io, for the frame loop.
void talk_frame(app::App& app);

}  // namespace app::assistant
