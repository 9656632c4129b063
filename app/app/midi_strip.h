#pragma once
// The floating strip shown while MIDI learn waits for a controller. Main thread, inside a frame.

#include <string_view>

namespace app::app {

// Shows the strip for this frame in the foreground at the top centre of the window, 56 points
// below its top edge: "● MIDI Learn", `text` and, while learning is `armed`, a Cancel button.
// True when Cancel was clicked or, with `escape_cancels`, when Escape was pressed this frame.
bool midi_learn_strip(std::string_view text, bool escape_cancels, bool armed = true);

}  // namespace app::app
