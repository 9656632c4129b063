#pragma once
// The two directions of a MIDI mapping: a command that moved a control becomes a mapping
// target with the control's range and scaling, and a controller value is scaled into that
// range and sent as an ordinary command. Both run off the audio thread.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "engine/model/midi_map.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace midi_in {

// The control the command `name` moved, as its record's `learn` finds it; none for a command
// of the engine's table without one, a name the table does not hold, or a control that cannot
// be found. Takes the engine lock: callers must not hold it.
std::optional<model::MidiMap> target_of_command(engine::Engine& engine, std::string_view name,
                                                const nlohmann::json& args);

// The command that puts controller value `value` (0..127) into the mapping's control.
// Pure: the arguments it builds, or "unknown track control '<param>'".
util::Result<std::pair<std::string, nlohmann::json>> mapping_command(const model::MidiMap& map,
                                                                     std::uint8_t value);

// Sends that command through the engine's command entry and returns its result. Takes no
// lock of its own.
commands::CmdResult apply_mapping(engine::Engine& engine, const model::MidiMap& map, std::uint8_t value);

// A controller name ("sustain", "mod wheel", "cc 74", "+74"...) as its number: 0..119 a
// controller, 128 pitch bend, 129 channel pressure; none when the text names none.
std::optional<std::uint8_t> controller_num(std::string_view text);

}  // namespace midi_in
