#pragma once
// MIDI learn in the frame loop: the floating strip shown while learning waits for a controller
// for one control, and the MIDI learn window of free learning (every control moved, then every
// controller moved, in either order, is linked until the mode ends). Main thread, inside a frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/features/views/view_io.h"
#include "app/kit/views/view_context.h"

namespace model {
struct Project;
}

namespace app::app {

struct App;

// MIDI learn's own state: the engine's last learned link when the wait began (a change is a new
// link), and the "Learned: …" note with the frame time it was stored.
struct MidiLearnUi {
  // A control the inspector armed for learning (track, device or none for the track, parameter).
  struct Target {
    std::string track, device, param;
    // The engine has answered the "midi_learn" that armed it: only a reading taken after that
    // can say that learning ended.
    bool answered = true;
  };

  std::optional<nlohmann::json> learn_last;
  std::optional<std::pair<std::string, double>> learned_line;
  // Free learning (no target): on, the engine's last `midi_learn_state` and when it was asked,
  // and when the MIDI inputs were last asked for here.
  bool learning_all = false;
  // The "midi_learn" toggles sent and answered: a poll says learning ended only once the
  // engine has answered them all (before, it may read the state from before the last one).
  std::uint64_t toggles_sent = 0, toggles_answered = 0;
  nlohmann::json state;
  double polled_at = 0;
  // A control's learn: `state` was read after the engine answered the "midi_learn" that armed it.
  bool state_answered = false;
  double devices_asked_at = 0;
  // The control's learn the MIDI inputs were last asked for (its engine-answer flag names it).
  std::shared_ptr<bool> devices_asked_for;

  // One frame of MIDI learn as a view object: `engine_state` is this frame's `midi_learn_state`
  // answer, `target` the armed control (cleared when learning ends or is cancelled here),
  // `no_inputs` whether no MIDI input is connected. Shows the strip while learning, then
  // "Learned: …" for 2.5 s; Cancel sends "midi_learn" off. The delay of the next frame it needs,
  // or none.
  std::optional<double> step(const views::Snapshot& snapshot, views::CommandSink& sink,
                             const commands::CmdResult& engine_state, std::optional<Target>& target,
                             bool no_inputs);
};
MidiLearnUi& midi_learn_state(App& app);

// One frame of free learning: the engine's learn state polled every 0.12 s (learning ended
// there ends it here), the "Learned: …" note of a new link, and the MIDI learn window at the
// top centre; its removals are commands, its close turns free learning off.
void learn_all_view(const views::ViewIo& io, MidiLearnUi& learn);

// Main thread, each frame: MIDI learn for the control the inspector armed (the inspector's
// record says which), or free learning.
void midi_learn_step(App& app);

// What the MIDI learn window shows and the choices of one frame.
struct LearnWindowView {
  const model::Project& project;
  const nlohmann::json& state;  // the engine's `midi_learn_state`
  double now = 0;
  const std::vector<std::string>& midi_inputs;
  const std::optional<std::pair<std::string, double>>& learned;  // shown for 4 s
  std::optional<std::size_t> remove_index{};
  bool remove_all = false;
  bool close = false;
};
// The line that says what learning waits for.
std::string waiting_line(const model::Project& project, const nlohmann::json& state);

// Shows the strip for this frame in the foreground at the top centre of the window, 56 points
// below its top edge: "● MIDI Learn", `text` and, while learning is `armed`, a Cancel button.
// True when Cancel was clicked or, with `escape_cancels`, when Escape was pressed this frame.
bool midi_learn_strip(std::string_view text, bool escape_cancels, bool armed = true);

}  // namespace app::app

namespace app::midi_ui {

// Free learning on or off ("midi_learn" with `on`); any armed control is let go. A control's
// own learn counts as learning, so toggling during it turns learning off. Turning it on asks
// for the MIDI inputs, at most once in 2 s.
void toggle_midi_learn(app::App& app);

// The target label of a JSON object read as a MIDI map entry; empty when it does not
// read as one.
std::string target_label_of_value(const model::Project& project, const nlohmann::json& value);
// The window's content, 380 points wide, into the current window.
void midi_learn_window(app::LearnWindowView& view);

}  // namespace app::midi_ui
