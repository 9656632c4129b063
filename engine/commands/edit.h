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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
class Snapshot;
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

// The edits of one command that changes the project through several other commands (made
// one undo step by one gesture), so that a refusal of a later one leaves no trace. While it
// lives, every edit this thread makes of `engine` is noted in it; `take_back` then returns the
// project to where the first of them found it, drops the undo step they made and gives back
// the redo steps the first emptied. It takes back nothing while another edit, undo or redo
// has come between (the project or the history is not what the last noted edit left), so it
// never undoes what someone else did; it then answers false. Scopes nest: what an inner one
// kept when it ends belongs to the outer one. One thread; not the engine lock held.
class Steps {
 public:
  explicit Steps(engine::Engine& engine);
  ~Steps();
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  // Blocks for the engine lock. True when nothing noted is left in the project.
  bool take_back();

  // The innermost scope of `engine` on this thread, or null; edit() notes its changes there.
  static Steps* current(const engine::Engine& engine) noexcept;
  // Caller holds the engine lock: an edit changed the project from `before`, found `depth`
  // steps deep after `gesture_before`, and added a step (`pushed`) or joined its gesture's; the
  // undo history and the gesture are already as it leaves them, `redo` is what it emptied.
  void note(engine::EngineState& state, const engine::Snapshot& before, std::size_t depth, bool pushed,
            const std::vector<engine::Snapshot>& redo, const std::optional<std::string>& gesture_before);

 private:
  struct Record;
  engine::Engine& engine_;
  Steps* outer_;
  std::unique_ptr<Record> record_;
};

}  // namespace commands
