#include "engine/commands/edit.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/commands/stretch_road.h"
#include "engine/engine/command_gesture.h"
#include "engine/engine/edit_reach.h"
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

[[noreturn]] void reach_fault(std::string_view command, std::string_view what) {
  std::fprintf(stderr, "edit of '%.*s' %.*s\n", static_cast<int>(command.size()), command.data(),
               static_cast<int>(what.size()), what.data());
  std::abort();
}

// The reach check: what the whole project tells of the edit lies within its reach.
void check_reach(std::string_view command, const engine::Snapshot& before, model::Project& project,
                 const engine::EditReach& reach) {
  const engine::ProjectChanges whole =
      engine::Snapshot::changes(before, engine::Snapshot::take(project, &before));
  if (whole.all || whole.track_list) reach_fault(command, "added, removed or moved tracks outside its reach");
  for (const engine::TrackChange& change : whole.tracks) {
    if (!reach.holds(change.index))
      reach_fault(command, "changed track " + std::to_string(change.index + 1) + ", outside its reach");
  }
}

// Whether the edit left every track's links (what the sidechain settle reads) as they were:
// then the project is as settled as it was before.
bool links_held(const model::Project& project, const engine::Snapshot& before,
                const engine::ProjectChanges& changes) {
  if (!changes.same_tracks()) return false;
  for (const engine::TrackChange& change : changes.tracks) {
    if (!change.settings && !change.chain) continue;
    const model::Track& now = project.tracks[change.index];
    const auto was = before.track(now.id, change.index);
    if (!was || !engine::sidechain::same_links(now, *was->settings, *was->chain)) return false;
  }
  return true;
}

// The positions of the tracks `changes` names.
std::vector<std::size_t> positions(const engine::ProjectChanges& changes) {
  std::vector<std::size_t> out;
  out.reserve(changes.tracks.size());
  for (const engine::TrackChange& change : changes.tracks) out.push_back(change.index);
  return out;
}

// The positions of the tracks `changes` names, with those of `reach`.
std::vector<std::size_t> touched(const engine::ProjectChanges& changes, const engine::EditReach& reach) {
  std::vector<std::size_t> out = positions(changes);
  out.insert(out.end(), reach.tracks.begin(), reach.tracks.end());
  return out;
}

}  // namespace

CmdResult edit(engine::Engine& engine, const Edit& fn) {
  engine::StateGuard state = engine.lock_state();
  model::Project& project = state->project;
  const engine::ReachScope* scope = engine::ReachScope::current(engine);
  const engine::EditReach reach = scope != nullptr ? scope->reach(project) : engine::EditReach::everything();
  const std::string_view command = scope != nullptr ? scope->name() : std::string_view("an edit");
  const bool checked = engine::reach_checked();

  // The entry the last edit kept still tells the project while nobody else held the lock
  // since; a narrowed edit then compares only its tracks with it.
  std::optional<engine::Snapshot> kept = std::move(state->kept);
  state->kept.reset();
  if (kept && kept->track_count() == project.tracks.size() && state->kept_at + 1 == state->holds) {
    if (checked && !kept->equals(project)) reach_fault(command, "found the project changed outside an edit");
  } else {
    kept.reset();
  }
  const auto keep = [&](engine::Snapshot entry) {
    state->kept = std::move(entry);
    state->kept_at = state->holds;
  };
  const engine::Snapshot* like = kept ? &*kept : state->undo.empty() ? nullptr : &state->undo.back();
  engine::Snapshot before = kept && !reach.whole ? engine::Snapshot::take_within(project, *kept, reach.tracks)
                                                 : engine::Snapshot::take(project, like);
  kept.reset();

  CmdResult result = [&]() -> CmdResult {
    try {
      return fn(*state);
    } catch (...) {
      // A handler that throws has failed like one that answers an error.
      put_back(project, before);
      keep(before);
      throw;
    }
  }();
  if (!result) {
    put_back(project, before);
    keep(before);
    return result;
  }
  if (checked && !reach.whole) check_reach(command, before, project, reach);
  // One comparison with the entry just taken tells whether the edit changed anything, and which
  // pieces: the live engine then brings only those in step.
  engine::Snapshot after = reach.whole ? engine::Snapshot::take(project, &before)
                                       : engine::Snapshot::take_within(project, before, reach.tracks);
  engine::ProjectChanges changes = engine::Snapshot::changes(before, after);
  if (changes.none()) {
    keep(std::move(before));
    return result;
  }

  if (const auto follow = engine.services().after_edit) follow(engine, *state, before, changes);
  // A key a loaded project held on a vanished or its own track goes with the next edit, even
  // one that leaves every link as it was; the tracks it touched are then taken again.
  const bool dropped = engine::sidechain::drop_stale_keys(project) > 0;
  changes.links = dropped || !links_held(project, before, changes);
  if (changes.links) {
    if (util::Status settled = engine::sidechain::settle(project); !settled) {
      put_back(project, before);
      keep(before);
      return util::fail(settled.error());
    }
  }
  if (dropped) {
    after = engine::Snapshot::take(project, &before);
    changes = engine::Snapshot::changes(before, after);
    changes.links = true;
  }
  // Nothing goes past the timeline's 24 hours; what a file already held there may stay. Only
  // the changed tracks, the master's lanes and the markers can hold a new such position.
  const bool past = changes.same_tracks() ? model::reaches_past_timeline(project, positions(changes))
                                          : model::reaches_past_timeline(project);
  if (past) {
    if (auto refusal = model::past_timeline_refusal(project, before.restore())) {
      put_back(project, before);
      keep(before);
      return util::fail(std::move(*refusal));
    }
  }

  // The follow-up above changes only the tracks the edit changed while the tracks kept their
  // places and the project's own settings held: the entry kept for the next edit is then
  // `after` with those tracks taken again.
  if (changes.same_tracks() && !changes.settings)
    keep(engine::Snapshot::take_within(project, after, touched(changes, reach)));

  // One drag is one step: later commands of the same gesture change the project without
  // adding steps, so one undo returns to the state before the whole drag.
  std::optional<std::string> gesture = state->gesture;
  if (!gesture) {
    if (const std::optional<std::string>* running = engine::command_gesture(engine)) gesture = *running;
  }
  const bool joins = gesture && state->last_gesture && *gesture == *state->last_gesture;
  Steps* steps = Steps::current(engine);
  std::optional<engine::Snapshot> noted;
  std::vector<engine::Snapshot> emptied;
  const std::optional<std::string> gesture_before = state->last_gesture;
  const std::size_t depth_before = state->undo.size();
  if (steps != nullptr) {
    noted = before;
    emptied = state->redo;
  }
  if (!joins) {
    if (state->undo.size() >= k_undo_limit) state->undo.erase(state->undo.begin());
    state->undo.push_back(std::move(before));
  }
  state->last_gesture = std::move(gesture);
  state->redo.clear();
  if (steps != nullptr) steps->note(*state, *noted, depth_before, !joins, emptied, gesture_before);

  engine::sync_graph(*state, engine.shared(), changes);
  engine.notify_listener(*state);
  return result;
}

namespace {

thread_local Steps* t_steps = nullptr;

}  // namespace

// What the noted edits did: the project and the history before the first, and the project,
// undo depth and gesture the last one left.
struct Steps::Record {
  engine::Snapshot first;
  std::vector<engine::Snapshot> redo;
  std::optional<std::string> gesture_before;
  std::size_t depth_before = 0;
  std::size_t pushes = 0;  // undo steps the edits added
  engine::Snapshot last;
  std::size_t depth = 0;
  std::optional<std::string> gesture_after;
  bool broken = false;  // another change came between two of them

  // Whether an edit that found the project as `before`, `depth` steps deep after the gesture
  // `gesture`, follows on from the last one noted.
  bool follows(const engine::Snapshot& before, std::size_t at_depth,
               const std::optional<std::string>& gesture) const {
    if (at_depth != depth || gesture != gesture_after) return false;
    model::Project found = before.restore();
    return last.equals(found);
  }
  // Takes in the edits of `later`, noted after these.
  void extend(Record&& later) {
    broken = broken || later.broken || !follows(later.first, later.depth_before, later.gesture_before);
    pushes += later.pushes;
    last = std::move(later.last);
    depth = later.depth;
    gesture_after = std::move(later.gesture_after);
  }
};

Steps::Steps(engine::Engine& engine) : engine_(engine), outer_(t_steps) { t_steps = this; }

Steps::~Steps() {
  t_steps = outer_;
  if (outer_ == nullptr || !record_) return;
  // The outer command's edits now end where this one's did.
  if (outer_->record_) {
    outer_->record_->extend(std::move(*record_));
  } else {
    outer_->record_ = std::move(record_);
  }
}

Steps* Steps::current(const engine::Engine& engine) noexcept {
  return t_steps != nullptr && &t_steps->engine_ == &engine ? t_steps : nullptr;
}

void Steps::note(engine::EngineState& state, const engine::Snapshot& before, std::size_t depth_before,
                 bool pushed, const std::vector<engine::Snapshot>& redo,
                 const std::optional<std::string>& gesture_before) {
  Record now{before,
             redo,
             gesture_before,
             depth_before,
             pushed ? 1u : 0u,
             engine::Snapshot::take(state.project, &before),
             state.undo.size(),
             state.last_gesture};
  if (record_) {
    record_->extend(std::move(now));
  } else {
    record_ = std::make_unique<Record>(std::move(now));
  }
}

bool Steps::take_back() {
  if (!record_) return true;
  engine::StateGuard state = engine_.lock_state();
  Record& r = *record_;
  // Anything else since the last noted edit (an edit, undo, redo, a loaded project) shows in
  // the history's depth, the gesture or the project itself.
  if (r.broken || state->undo.size() != r.depth || state->last_gesture != r.gesture_after ||
      !r.last.equals(state->project))
    return false;
  state->undo.erase(state->undo.end() - static_cast<std::ptrdiff_t>(std::min(r.pushes, r.depth)),
                    state->undo.end());
  state->project = r.first.restore();
  state->redo = std::move(r.redo);
  state->last_gesture = std::move(r.gesture_before);
  state->kept.reset();
  record_.reset();
  engine::sync_graph(*state, engine_.shared());
  engine_.notify_listener(*state);
  return true;
}

CmdResult edit_warp(engine::Engine& engine, const Edit& fn) {
  stretch::cmds::WarpRenders renders;
  renders.pending_renders.emplace();
  {
    stretch::cmds::WarpRendersScope scope(renders);
    engine::StateGuard state = engine.lock_state();
    model::Project& project = state->project;
    engine::Snapshot first =
        engine::Snapshot::take(project, state->undo.empty() ? nullptr : &state->undo.back());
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
  std::vector<stretch::cmds::Job> jobs = std::move(*renders.pending_renders);
  renders.pending_renders.reset();
  for (const stretch::cmds::Job& job : jobs)
    renders.render_cache.insert_or_assign(job.key, stretch::cmds::run_job(job));
  jobs.clear();
  stretch::cmds::WarpRendersScope scope(renders);
  return edit(engine, fn);
}

}  // namespace commands
