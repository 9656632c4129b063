#pragma once
// The project edits behind the MIDI input module's "midi_map_add" (a hardware controller
// tied to a control, as MIDI learn does) and "midi_ctl_set" (one controller's moves inside a
// MIDI clip). Both run in the edit wrapper: one undo step, the project put back on an error.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

// {"mappings": count after the add}. Any thread, no lock held.
CmdResult cmd_midi_map_add(engine::Engine& engine, const Json& args);

// Replaces every move of controller `num` (0..119, 128 pitch bend, 129 aftertouch) in the
// clip by the (beat, value) points; {"controller": label, "points": count}.
CmdResult cmd_midi_ctl_set(engine::Engine& engine, std::string_view clip_id, std::uint8_t num,
                           const std::vector<std::pair<double, double>>& points);

}  // namespace commands
