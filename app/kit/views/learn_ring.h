#pragma once
// MIDI learn on a track's own controls (volume, pan): the pulsing ring while learning targets
// the control, and the control's secondary-click menu to learn, forget or stop learning its
// mapping. Main thread, inside a frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/kit/views/learn_target.h"
#include "panels/geometry.h"

namespace model {
struct Project;
}

namespace app::views {

class CommandSink;
struct Snapshot;

enum class LearnChoice { learn, forget, stop };

// Whether learning waits for a controller for `param` of `track` itself (no device). The armed
// control is the shared learn target, whose track may be named by id or by name.
bool learning_control(const model::Project& project, const LearnShared& learn, std::string_view track,
                      std::string_view param);

}  // namespace app::views

namespace app::inspector::panels::param {

// The entries of a control's parameter menu inside an open popup: while `learning`, the grey
// line "Move a knob or fader on your controller…" and "Cancel MIDI Learn" (code 1); otherwise
// "MIDI Learn", or "MIDI Learn again" when `learned` names the mapping (code 0), and then
// "Forget MIDI (<learned>)" (code 2); with `reset`, a separator and "Reset to default"
// (code 3). A chosen entry closes the popup; its code is returned.
std::optional<std::uint8_t> menu_items(bool learning, const std::optional<std::string>& learned, bool reset);

}  // namespace app::inspector::panels::param

namespace app::midi_ui {

// Arms `target` (a track's own control, or a device's parameter) and asks the engine to learn
// it ("midi_learn" with `on`, the track, the parameter and the device when there is one); the
// target is marked answered when the engine's reply comes, an error also in the status line.
void start_learning(views::LearnShared& learn, views::CommandSink& sink, views::LearnShared::Target target);

// Lets the armed control go and asks the engine to stop learning ("midi_learn" off).
void stop_learning(views::LearnShared& learn, views::CommandSink& sink);

// Asks the engine to forget the mapping of `param` of `track` ("midi_map_remove"), of the
// device `device` when it is not empty.
void forget_mapping(views::CommandSink& sink, std::string_view track, std::string_view device,
                    std::string_view param);

// What a track's own control shows of MIDI learn: the controller of its mapping ("CC 74 · ch 2",
// none when nothing is learned) and whether learning waits for a controller for it. A mapping,
// like the learn target, may name the track by its id or by its name.
struct LearnState {
  std::optional<std::string> label;
  bool is_target = false;
};
LearnState learn_state_of(const model::Project& project, const views::LearnShared& learn,
                          std::string_view track, std::string_view param);

// Draws the ring around `control` while it is learned and runs its menu, opened by a secondary
// click on `control`. The menu's choice is carried out ("midi_learn" on or off, or
// "midi_map_remove" of the control's mapping) and returned.
std::optional<views::LearnChoice> learn_ring(const views::Snapshot& snapshot, views::CommandSink& sink,
                                             views::LearnShared& learn, panels::Rect control,
                                             std::string_view track, std::string_view param);

}  // namespace app::midi_ui
