#include "engine/commands/edit.h"

#include <atomic>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/commands/stretch_road.h"
#include "engine/engine/engine.h"
#include "engine/engine/sidechain.h"
#include "engine/engine/snapshot.h"
#include "engine/model/timeline_limit.h"

namespace commands {

namespace {

// The project put back to `before` unless it still equals it (most failed edits fail on
// their arguments before touching anything, and then nothing needs copying).
void put_back(model::Project& project, const engine::Snapshot& before) {
  if (!before.equals(project)) project = before.restore();
}

}  // namespace

CmdResult edit(engine::Engine& engine, const Edit& fn) {
  engine::StateGuard state = engine.lock_state();
  model::Project& project = state->project;
  engine::Snapshot before = engine::Snapshot::take(project, state->undo.empty() ? nullptr : &state->undo.back());

  CmdResult result = [&]() -> CmdResult {
    try {
      return fn(*state);
    } catch (...) {
      // A handler that throws has failed like one that answers an error.
      put_back(project, before);
      throw;
    }
  }();
  if (!result) {
    put_back(project, before);
    return result;
  }
  // One comparison with the entry just taken tells whether the edit changed anything, and which
  // pieces: the live engine then brings only those in step.
  const engine::ProjectChanges changes =
      engine::Snapshot::changes(before, engine::Snapshot::take(project, &before));
  if (changes.none()) return result;

  if (const auto after = engine.services().after_edit) after(engine, *state, before, changes);
  if (util::Status settled = sidechain::settle(project); !settled) {
    put_back(project, before);
    return util::fail(settled.error());
  }
  // Nothing goes past the timeline's 24 hours; what a file already held there may stay.
  if (model::reaches_past_timeline(project)) {
    if (auto refusal = model::past_timeline_refusal(project, before.restore())) {
      put_back(project, before);
      return util::fail(std::move(*refusal));
    }
  }

  // One drag is one step: later commands of the same gesture change the project without
  // adding steps, so one undo returns to the state before the whole drag.
  const bool joins = state->gesture && state->last_gesture && *state->gesture == *state->last_gesture;
  if (!joins) {
    if (state->undo.size() >= k_undo_limit) state->undo.erase(state->undo.begin());
    state->undo.push_back(std::move(before));
  }
  state->last_gesture = state->gesture;
  state->redo.clear();

  engine::sync_graph(*state, engine.shared(), changes);
  engine.notify_listener(*state);
  return result;
}

CmdResult edit_warp(engine::Engine& engine, const Edit& fn) {
  stretch::cmds::WarpRenders renders;
  renders.pending.emplace();
  {
    stretch::cmds::WarpRendersScope scope(renders);
    engine::StateGuard state = engine.lock_state();
    model::Project& project = state->project;
    engine::Snapshot first = engine::Snapshot::take(project, state->undo.empty() ? nullptr : &state->undo.back());
    CmdResult probe = [&]() -> CmdResult {
      try {
        return fn(*state);
      } catch (...) {
        put_back(project, first);
        throw;
      }
    }();
    // The first pass never changes the project, whatever it did (its placeholder assets
    // included).
    put_back(project, first);
    if (!probe) return probe;
  }
  // The renders the first pass asked for, one after another on this thread with the lock
  // released; the second pass takes each by its key instead of rendering under the lock.
  std::vector<stretch::cmds::Job> jobs = std::move(*renders.pending);
  renders.pending.reset();
  for (const stretch::cmds::Job& job : jobs)
    renders.rendered.insert_or_assign(job.key, stretch::cmds::run_job(job));
  jobs.clear();
  stretch::cmds::WarpRendersScope scope(renders);
  return edit(engine, fn);
}

}  // namespace commands
