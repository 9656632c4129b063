#pragma once
// The take and take-group commands ("takes_" and "take_" names): listing, selecting,
// auditioning, flattening, gathering clips into takes and editing takes, with their catalogue
// entries, the way a command finds its take group and take, and the JSON description of a
// group. Command thread; each command runs under the engine lock, edits as one undo step.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/takes.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace model {
struct Clip;
struct Project;
struct Track;
}  // namespace model

namespace commands {

// "<number> (<name>)" per take, in lane order.
std::vector<std::string> take_labels(const ::takes::TakeGroup& group);
// A 1-based take number (its integer part) as an index, or "no take <x> — takes: <labels>".
util::Result<std::size_t> take_index(std::size_t count, const ::takes::TakeGroup& group, double x);

}  // namespace commands

namespace takes::commands {

using ::commands::CmdResult;
using ::commands::Json;

// (track index, clip index) of the clip holding the take group the arguments name.
util::Result<std::pair<std::size_t, std::size_t>> target(const model::Project& project, const Json& args);
// The take index the `take` value names; `value` null when the key is absent.
util::Result<std::size_t> take_arg(const ::takes::TakeGroup& group, const Json* value);
// The JSON description of the clip's take group; null when it holds none.
Json group_json(const model::Track& track, const model::Clip& clip);

// Renders an audio clip's comp into a new asset the clip plays, keeping the takes. True when
// flattened now; false when the clip holds no group or is flattened already. Engine lock held.
util::Result<bool> flatten(engine::EngineState& state, std::string_view clip_id);

// The module's command records, in catalogue order.
::commands::CommandList command_list();

}  // namespace takes::commands
