#pragma once
// The assistant panel's screenshot fixtures: a finished conversation with steps and the
// composer ("assistant-chat"), the account's sign-in step with an address typed
// ("assistant-join"), the connect screen waiting for the e-mailed code ("assistant-connect"), the settings
// page with an own key ("assistant-settings"), a spoken request waiting to be sent ("assistant-voice") and
// listening in a quiet room
// ("assistant-listen"), a rated reply with its note sent ("assistant-rated") and the settings
// page's Voice section with a listed microphone ("assistant-voice-settings") and the settings
// page scrolled to its end ("assistant-settings-end"); and a spoken request listening with the
// panel closed ("talk"), which the top bar's voice pill shows. Nothing is sent anywhere. Main thread, at
// start-up.

#include <string_view>

namespace app::app {
struct App;
}

namespace app::capture {

// True when the word is one of the assistant's and was applied.
bool apply_assistant_fixture(::app::app::App& app, std::string_view word);
// The "talk" fixture.
void apply_talk_fixture(::app::app::App& app);

}  // namespace app::capture
