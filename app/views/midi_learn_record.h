#pragma once
// MIDI-learn mapping records read back from the JSON the engine writes (an object of the
// record's keys, or an array of its ten values in declaration order). Bad input gives an
// error naming what was wrong and no record.

#include <nlohmann/json_fwd.hpp>

#include "engine/model/midi_map.h"
#include "engine/util/result.h"

namespace app::midi_ui {

util::Result<model::MidiMap> midi_map_from_json(const nlohmann::json& value);

}  // namespace app::midi_ui
