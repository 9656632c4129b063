#pragma once
// The project edit wrapper: the one way a command changes the project. It runs an edit under
// the engine lock and keeps the rest of the system consistent with what the edit did:
//   - an edit that fails leaves the project exactly as it was;
//   - an edit that changes nothing leaves no trace (no undo step, redo kept);
//   - an edit that puts a clip, marker or automation point past the timeline's 24 hours is
//     refused with the sentence that names the limit (model/timeline_limit.h);
//   - a change is checked for feedback loops, becomes one undo step (or joins the step of
//     the drag gesture it belongs to), empties redo, brings the live engine in step and
//     tells the change listener.
// What the edit changed is found by comparing the project with undo entries. When the
// running command's record names the tracks its edit reaches (engine/engine/edit_reach.h),
// only those tracks are compared, with the entry the last edit kept while nobody else has
// held the engine lock since; with the reach check on, a change outside them stops the
// process.

#include <cstddef>
#include <functional>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace model {
struct Project;
}

namespace commands {

// Steps kept in the undo history; an edit that adds one beyond drops the oldest.
inline constexpr std::size_t k_undo_limit = 300;

// The edit: changes the project (and may read the rest of the state) with the engine lock
// held; it must not take the lock again.
using Edit = std::function<CmdResult(engine::EngineState&)>;

// Any thread but an audio callback; blocks for the engine lock. The edit's result, or the
// error of the follow-up checks.
CmdResult edit(engine::Engine& engine, const Edit& fn);

// The two-pass form for edits that may ask for stretched audio: the first pass runs and is
// discarded (it only collects render work, done without the lock), the second pass is an
// ordinary edit. Must give the same result when run again.
CmdResult edit_warp(engine::Engine& engine, const Edit& fn);

}  // namespace commands
