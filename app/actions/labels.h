#pragma once
// The texts of learned MIDI links: what a link drives and which control drives it.

#include <string>

namespace model {
struct MidiMap;
struct Project;
}  // namespace model

namespace app::actions {

// "CC <n>", then " · ch <c>" for a single channel and " · <port>" for a single input.
std::string cc_label(const model::MidiMap& map);
// "<track> · <device> · <parameter>" for a device parameter, "<track> · Record arm" for the
// arm, "<track> · Volume" (Pan, Mute, Solo) for the track's own controls; "Master" for the
// master. A track that no longer exists reads "Deleted track", a device that is gone
// "<track> · Removed plugin".
std::string target_label(const model::Project& project, const model::MidiMap& map);

}  // namespace app::actions
