#pragma once
// Scoring the takes of a take group from a command's arguments (material, weights, grid) and
// the report `takes_score` answers with. Command thread, engine lock held by the caller.

#include <cstddef>

#include "engine/takes/score.h"
#include "engine/util/cmd_result.h"

namespace engine {
struct EngineState;
}  // namespace engine

namespace takes::commands {

// Scores the take group of clip `clip` on track `track` over its whole length.
util::Result<::takes::score::Analysis> score(const engine::EngineState& state, std::size_t track,
                                             std::size_t clip, const ::commands::Json& args);

// The `takes_score` report for the group the arguments name. Changes nothing.
::commands::CmdResult score_report(const engine::EngineState& state, const ::commands::Json& args);

}  // namespace takes::commands
