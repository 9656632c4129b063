#pragma once
// Reading what an automation or marker command acts on: the target, the parameter (a lane
// key with its description), a time range and single times. Read only; the caller holds the
// engine lock. Every failure is one user-facing text.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/automation/param_desc.h"
#include "engine/util/cmd_result.h"

namespace engine {
struct EngineState;
}
namespace model {
struct Project;
struct Track;
}  // namespace model

namespace commands::automation_cmd {

using commands::Json;

struct ParamTarget {
  automation::ParamDesc desc;  // desc.key is the lane key
  std::string target;          // "master" or a track id
  std::string target_name;     // "Master" or the track's name
};

struct Range {
  double start = 0;
  double end = 0;
};

// (target id, display name): "master"/"mix" in any ASCII case, else a track by id or name.
// `finder` as `automation::track_of` takes it.
util::Result<std::pair<std::string, std::string>> resolve_target(
    const model::Project& project, std::string_view text, const automation::TrackFinder* finder = nullptr);
// None only when no parameter is named and `default_volume` is off.
util::Result<std::optional<ParamTarget>> resolve_param(const engine::EngineState& state, const Json& args,
                                                       bool default_volume);
// "section", or "start" and "end"; none when no range is given.
util::Result<std::optional<Range>> range_arg(const model::Project& project, const Json& args);
// A number (at least 0) or a time text.
util::Result<double> time_value(const model::Project& project, const Json& value);
// None when the argument is missing or null.
util::Result<std::optional<double>> opt_time_arg(const model::Project& project, const Json& args,
                                                 std::string_view name);
// The lane's value at `t` on the target, else `fallback`.
double lane_value_at(const model::Project& project, const ParamTarget& target, double t, double fallback);
// The largest clip end over every track; 0 without clips.
double song_end(const model::Project& project);

// The track with id `id`, or null.
const model::Track* track_of(const model::Project& project, std::string_view id);

}  // namespace commands::automation_cmd
