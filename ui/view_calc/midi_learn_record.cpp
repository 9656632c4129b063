#include "ui/view_calc/midi_learn_record.h"

#include "engine/model/records_codec.h"

namespace app::view_calc {

util::Result<model::MidiMap> midi_map_from_json(const nlohmann::json& value) {
  // The project's own record table: the same keys, types, defaults and messages as the
  // project file, so a mapping reads here exactly as it would from a saved project.
  return model::codec::from_value<model::MidiMap>(value);
}

util::Result<model::MidiMap> midi_map_from_text(std::string_view text) {
  return model::codec::read_record<model::MidiMap>(text);
}

}  // namespace app::view_calc
