#pragma once
// The floating strip shown while MIDI learn waits for a controller. Main thread, inside a frame.

#include <string_view>

namespace app::app {

// Shows the strip for this frame: `text` and a Cancel chip, in the foreground at the top
// centre of the window, 56 points below its top edge. True when the chip was clicked or, with
// `escape_cancels`, when Escape was pressed this frame.
bool midi_learn_strip(std::string_view text, bool escape_cancels);

}  // namespace app::app
