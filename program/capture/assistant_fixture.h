#pragma once
// The assistant panel's screenshot fixtures: a finished conversation with steps and the
// composer ("assistant-chat"), the account's sign-in step with an address typed
// ("assistant-join"), the connect screen in its card with own access chosen ("assistant-own"), the
// connect screen waiting for the e-mailed code ("assistant-connect"), the settings
// page with an own key ("assistant-settings"), a spoken request waiting to be sent ("assistant-voice") and
// listening in a quiet room
// ("assistant-listen"), a rated reply with its note sent ("assistant-rated") and the settings
// page's Voice section with a listed microphone ("assistant-voice-settings") and the settings
// page scrolled to its end ("assistant-settings-end"); and the voice input's states: a spoken
// request listening with the panel closed ("talk") or heard and waiting to be sent ("talk-send"),
// which the top bar's voice pill shows, and the voice settings open with a talk key
// ("talk-settings") or with voice requests switched off ("talk-off"). Nothing is sent anywhere.
// Main thread, at start-up.

#include <string_view>

namespace app::app {
struct App;
}

namespace app::capture {

// True when the word is one of the assistant's and was applied.
bool apply_assistant_fixture(::app::app::App& app, std::string_view word);
// True when the word is one of the voice input's ("talk", "talk-send", "talk-settings",
// "talk-off") and was applied.
bool apply_talk_fixture(::app::app::App& app, std::string_view word);

}  // namespace app::capture
