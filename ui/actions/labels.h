#pragma once
// The texts of learned MIDI links: what a link drives and which control drives it.

#include <string>

namespace model {
struct MidiMap;
struct Project;
}  // namespace model

namespace app::midi_ui {

// "CC <n>", then " · ch <c>" for a single channel and " · <port>" for a single input.
std::string cc_label(const model::MidiMap& map);
// "<control>, <track>" for a track's own control (Volume, Pan, Mute, Solo, Record arm) and
// "<parameter>, <device> on <track>" for a device parameter, the parameter's "_" read as
// spaces; "Master" for the master. A track that no longer exists reads "a deleted track", a
// device that is gone "a removed plugin".
std::string target_label(const model::Project& project, const model::MidiMap& map);

}  // namespace app::midi_ui
