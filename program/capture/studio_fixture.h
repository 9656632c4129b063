#pragma once
// Plugin Studio's screenshot fixtures: the empty screen with two plugins made before
// ("studio-empty"), a conversation of every kind of line with two pictures attached
// ("studio-chat"), and a built plugin of the plugins folder opened so that it plays on a
// track and shows its panel ("studio-plugin", the folder named by $TEMBRIX_STUDIO_SLUG).
// Nothing is sent anywhere. Main thread, at start-up.

#include <string_view>

namespace app::app {
struct App;
}

namespace app::capture {

// True when the word is one of the studio's and was applied.
bool apply_studio_fixture(::app::app::App& app, std::string_view word);

}  // namespace app::capture
