/*
 * Keeps a copy of the project from before the edit, which serves as the rollback when the edit or
 * sidechain::settle fails and as the undo entry when they succeed.
 */
#include "engine/commands/edit_run.h"

#include <utility>

#include "engine/engine/engine.h"
#include "engine/engine/sidechain.h"

namespace commands::support {

namespace {
constexpr std::size_t k_undo_limit = 300;
}

CmdResult run_edit(engine::Engine& engine, const EditFn& edit) {
  engine::StateGuard state = engine.lock_state();
  model::Project before = state->project;
  CmdResult result = edit(*state);
  if (!result) {
    state->project = std::move(before);
    return result;
  }
  if (state->project == before) return result;
  if (auto settled = sidechain::settle(state->project); !settled) {
    state->project = std::move(before);
    return util::fail(settled.error());
  }
  // Both gestures must be set and equal. A joined edit drops its copy, so a drag of 40 moves keeps
  // just the state from before its first move.
  const bool joins = state->gesture && state->last_gesture && *state->gesture == *state->last_gesture;
  if (!joins) {
    if (state->undo.size() >= k_undo_limit) state->undo.erase(state->undo.begin());
    state->undo.push_back(std::move(before));
  }
  state->last_gesture = state->gesture;
  state->redo.clear();
  engine::sync_graph(*state, engine.shared());
  engine.notify_listener(*state);
  return result;
}

}  // namespace commands::support
