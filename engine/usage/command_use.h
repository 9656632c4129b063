#pragma once
// Every command the interface sends is counted as a feature_used event when its record names a
// feature (feature_of.h), with a kind word taken from its arguments where the feature has one;
// every other command is not counted. The assistant's and the outside agents' command paths
// count the same way with their own route. Beside it, the pieces the records' feature functions
// share. Any thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "engine/analytics/event.h"
#include "engine/usage/feature_of.h"

namespace usage {

// Counts a call by its record's `feature_of` (null: not counted); a counted export or
// recording marks the session; the event goes to the client when there is one (never
// buffered).
void count_command_use(FeatureOf feature_of, const nlohmann::json& args,
                       analytics::Via via = analytics::Via::Ui);
// A command an outside agent sent through the control port: counted as count_command_use
// counts it, by the Agent route, except Plugin Studio's tools (names "studio_…"), which count
// themselves as they are answered.
void count_agent_command_use(FeatureOf feature_of, std::string_view name, const nlohmann::json& args);
// A command the assistant ran (the conversation or the mixing engineer): counted as
// count_command_use counts it, by the Assistant route.
void count_assistant_command_use(FeatureOf feature_of, const nlohmann::json& args);

// A feature without detail, whatever the arguments.
template <analytics::FeatureKind Kind>
std::optional<analytics::Feature> counts_as(const nlohmann::json&) {
  return analytics::Feature{Kind, {}};
}
// An instrument of `kind` added.
analytics::Feature instrument_added(analytics::insight::InstrumentKind kind);
// The kind an instrument of `type` (after any "inst:" and "instrument:" prefixes) counts as: a
// plugin's, a built-in's counted under its own name (its registry row says so), or Other.
analytics::insight::InstrumentKind instrument_kind_of(std::string_view type, bool plugin);
// A Vocal Tune added, when `type` names a device counted so; none for any other type.
std::optional<analytics::Feature> vocal_tune_added(std::string_view type);
// The category of the Tide preset named `name`: a factory preset's own, else the user's.
analytics::TideCategory tide_preset_category(std::string_view name);

// Whether a sound id names the Videz instrument or one of its presets (under the current or
// former device name, presets also under former preset names).
bool is_videz_sound_id(std::string_view id);

}  // namespace usage
