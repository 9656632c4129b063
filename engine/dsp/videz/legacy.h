#pragma once
// Names and stored values of Videz's former version, mapped to the current ones where old
// material enters (here: the user presets saved under the former type name).

#include <optional>
#include <string>
#include <string_view>

#include "engine/model/param_map.h"

namespace dsp::videz::legacy {

// The former name of a command: "videz_…" was "derazir_…"; any other name had none.
std::optional<std::string> former_command(std::string_view name);
// The current name of a former command: "derazir_…" is "videz_…"; any other name has none.
std::optional<std::string> command(std::string_view name);

// A sound id of the former device or a renamed preset, in its current form; any other id
// unchanged.
std::string sound_id(std::string_view id);

// The current name of a renamed factory preset (compared trimmed, ignoring ASCII case);
// any other name is returned unchanged.
std::string preset_name(std::string_view name);

// Parameters saved by the former version had no oscillator octave rows and always sounded
// at 16': the missing octave rows are added as 16' (choice 1).
void upgrade_user_params(ParamMap& params);

}  // namespace dsp::videz::legacy
