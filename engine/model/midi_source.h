#pragma once
// The MIDI source a vocal device keeps in its state text: the track whose notes steer it.
// Read by the plan builder, which routes that track's notes to the device, and by the
// commands that set it and report it.

#include <optional>
#include <string>

namespace model {

struct Plugin;

// The track id under "midi_from" in the device's state, or none when there is no state, it
// is not a JSON object, or the key is missing or not a text. Any thread.
std::optional<std::string> midi_source(const Plugin& device);

}  // namespace model
