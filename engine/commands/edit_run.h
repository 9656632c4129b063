#pragma once
// Runs one edit of the project the way every changing command does: under the engine lock,
// on the working project, put back whole on an error, recorded as one undo step (or joined
// to the running drag gesture) only when the project really changed.

#include <functional>

#include "engine/commands/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine

namespace commands::support {

using EditFn = std::function<CmdResult(engine::EngineState& state)>;

// Any thread but an audio callback; takes the engine lock for the whole edit.
CmdResult run_edit(engine::Engine& engine, const EditFn& edit);

}  // namespace commands::support
