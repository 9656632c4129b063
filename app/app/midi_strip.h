#pragma once
// The floating strip shown while MIDI learn waits for a controller. Main thread, inside a frame.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace app::app {

struct App;

// MIDI learn's own state: the engine's last learned link when the wait began (a change is a new
// link), and the "Learned: …" note with the frame time it was stored.
struct MidiLearnState {
  std::optional<nlohmann::json> learn_last;
  std::optional<std::pair<std::string, double>> learned_line;
};
MidiLearnState& midi_learn_state(App& app);

// Shows the strip for this frame in the foreground at the top centre of the window, 56 points
// below its top edge: "● MIDI Learn", `text` and, while learning is `armed`, a Cancel button.
// True when Cancel was clicked or, with `escape_cancels`, when Escape was pressed this frame.
bool midi_learn_strip(std::string_view text, bool escape_cancels, bool armed = true);

}  // namespace app::app
