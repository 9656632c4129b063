#pragma once
// The floating strip shown while MIDI learn waits for a controller. Main thread, inside a frame.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/views/view_context.h"

namespace app::app {

struct App;

// MIDI learn's own state: the engine's last learned link when the wait began (a change is a new
// link), and the "Learned: …" note with the frame time it was stored.
struct MidiLearnState {
  // A control the inspector armed for learning (track, device or none for the track, parameter).
  struct Target {
    std::string track, device, param;
  };

  std::optional<nlohmann::json> learn_last;
  std::optional<std::pair<std::string, double>> learned_line;

  // One frame of MIDI learn as a view object: `engine_state` is this frame's `midi_learn_state`
  // answer, `target` the armed control (cleared when learning ends or is cancelled here),
  // `no_inputs` whether no MIDI input is connected. Shows the strip while learning, then
  // "Learned: …" for 2.5 s; Cancel sends "midi_learn" off. The delay of the next frame it needs,
  // or none.
  std::optional<double> step(const views::Snapshot& snapshot, views::CommandSink& sink,
                             const commands::CmdResult& engine_state, std::optional<Target>& target,
                             bool no_inputs);
};
MidiLearnState& midi_learn_state(App& app);

// Main thread, each frame: MIDI learn for the control the inspector armed.
void midi_learn_step(App& app);

// Shows the strip for this frame in the foreground at the top centre of the window, 56 points
// below its top edge: "● MIDI Learn", `text` and, while learning is `armed`, a Cancel button.
// True when Cancel was clicked or, with `escape_cancels`, when Escape was pressed this frame.
bool midi_learn_strip(std::string_view text, bool escape_cancels, bool armed = true);

}  // namespace app::app
