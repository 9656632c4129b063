#pragma once
// Every command the interface sends is counted as a feature_used event when it is one of a few
// dozen recognised commands, with a kind word taken from its arguments where the feature has
// one; every other command is not counted. The assistant's and the outside agents' command
// paths use the same classification with their own route. Any thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "engine/analytics/event.h"

namespace usage {

// The feature a command counts as, or none. Pure: reads only the arguments and the built-in
// device and Tide factory preset tables.
std::optional<tembrix_analytics::Feature> feature_of_command(std::string_view name,
                                                             const nlohmann::json& args);
// Classifies; a counted export or recording marks the session; the event goes to the client
// when there is one (never buffered).
void count_command_use(std::string_view name, const nlohmann::json& args,
                       tembrix_analytics::Via via = tembrix_analytics::Via::Ui);

// Whether a sound id names the Videz instrument or one of its presets (under the current or
// former device name, presets also under former preset names).
bool is_videz_sound_id(std::string_view id);

}  // namespace usage
