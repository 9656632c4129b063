#pragma once
// The audio and MIDI screenshots' set-up: the null driver opened for real, and for the "gone"
// words its one device unplugged afterwards and the audio set-up retried, so the settings window
// and the no-sound banner show the engine's own report and error; and free MIDI learn with links.

#include <string_view>

namespace app::app {
struct App;
}

namespace app::capture {

// Main thread, once when the screenshot's fixtures are applied. "audio-null": the settings
// window on the null driver; "audio-null-gone": the device unplugged, the banner;
// "audio-null-gone-settings": the same with the settings window open; "midi-learn-window": the
// MIDI learn window over two links of the first track. Other words: nothing.
void apply_audio_fixture(app::App& app, std::string_view select);

}  // namespace app::capture
