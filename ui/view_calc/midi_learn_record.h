#pragma once
// MIDI-learn mapping records read back from the JSON the engine writes (an object of the
// record's keys, or an array of its ten values in declaration order). Bad input gives an
// error naming what was wrong and no record.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/model/midi_map.h"
#include "engine/util/result.h"

namespace app::view_calc {

// From a parsed value (a repeated key has already collapsed to its last value there).
util::Result<model::MidiMap> midi_map_from_json(const nlohmann::json& value);
// From JSON text; a key that occurs twice is refused.
util::Result<model::MidiMap> midi_map_from_text(std::string_view text);

}  // namespace app::view_calc
