/*
 * Carries automation recording forward by one step per call while the song plays. automation_tick
 * first checks under a read whether there is work, then takes the writable lock, opens passes for
 * write-mode targets and rewrites the lane of each open pass up to the current time. Passes live
 * in state.passes between calls: those still recording are put back and ended ones are dropped.
 * pass_open and pass_start span one playback, and the undo snapshot has to be taken before a lane
 * is rewritten.
 */
#include "engine/commands/automation_tick_cmd.h"

#include <algorithm>
#include <cmath>

#include "engine/automation/lanes.h"
#include "engine/automation/param_desc.h"
#include "engine/automation/points.h"
#include "engine/automation/write_pass.h"
#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/play_time.h"

namespace commands::automation_cmd {

using automation::Pass;
using automation::PassEnd;

namespace {

// Opens a write pass for every lane with points of a write-mode target that has none;
// true when any opened.
bool open_write_passes(engine::EngineState& state, double now) {
  const model::Project& project = state.project;
  std::vector<std::string> targets;
  for (const auto& t : project.tracks) {
    if (t.automation.mode == automation::Mode::write) targets.push_back(t.id);
  }
  if (project.master.automation.mode == automation::Mode::write) targets.emplace_back("master");
  std::vector<Pass> opened;
  for (const std::string& target : targets) {
    const automation::Automation* a = automation::of(project, target);
    if (a == nullptr) continue;
    for (const automation::Lane& lane : a->lanes) {
      if (lane.points.empty()) continue;
      const bool open = std::any_of(state.passes.begin(), state.passes.end(), [&](const Pass& p) {
        return p.target == target && p.param == lane.param;
      });
      if (open) continue;
      const auto desc = automation::describe(project, target, lane.param);
      if (!desc) continue;
      Pass p;
      p.target = target;
      p.param = lane.param;
      // Playback may have jumped back since it started: with pass_start 8 and now 2 the pass
      // begins at 2, never after the present time.
      p.start = std::min(state.pass_start, now);
      // Seeds the pass with what the lane gave at that moment, so that writing starts without a
      // jump.
      p.values.emplace_back(p.start, automation::value_at(lane.points, p.start).value_or(desc->value));
      // A copy, because the lane's own points are overwritten on later ticks.
      p.prior = lane.points;
      p.fallback = desc->value;
      p.last = p.start;
      p.reached = now;
      // A 400th of the parameter's range: 0 to 100 gives 0.25.
      p.tolerance = std::abs(desc->max - desc->min) / 400.0;
      p.stepped = desc->stepped;
      p.mode = automation::Mode::write;
      opened.push_back(std::move(p));
    }
  }
  // Leaves before undo and redo are touched, so a tick that opens nothing adds no step.
  if (opened.empty()) return false;
  // Writing during one playback is one undo step, not one per tick.
  if (state.undo.size() >= commands::k_undo_limit) state.undo.erase(state.undo.begin());
  state.undo.push_back(
      engine::Snapshot::take(state.project, state.undo.empty() ? nullptr : &state.undo.back()));
  state.redo.clear();
  state.last_gesture.reset();
  for (Pass& p : opened) state.passes.push_back(std::move(p));
  return true;
}

bool any_write_target(const model::Project& project) {
  if (project.master.automation.mode == automation::Mode::write) return true;
  return std::any_of(project.tracks.begin(), project.tracks.end(),
                     [](const model::Track& t) { return t.automation.mode == automation::Mode::write; });
}

// True when this tick would change nothing: no pass is open and none would open. Told apart
// under a read, since a writable hold tells the engine the project may have changed and the
// next edit then compares all of it.
bool nothing_to_do(engine::Engine& engine, bool playing) {
  auto read = engine.try_read_state();
  if (!read) return true;  // busy: the next tick looks again
  const engine::EngineState& state = **read;
  if (!state.passes.empty()) return false;
  // The first tick of a playback has to run even without write targets, to note pass_start, and
  // the first one after a stop has to run to clear pass_open.
  return playing ? state.pass_open && !any_write_target(state.project) : !state.pass_open;
}

}  // namespace

void automation_tick(engine::Engine& engine) {
  io::Shared& shared = engine.shared();
  if (shared.suspended.load(std::memory_order_relaxed)) return;
  if (nothing_to_do(engine, shared.playing.load(std::memory_order_relaxed))) return;
  auto guard = engine.try_lock_state();
  if (!guard) return;
  engine::EngineState& state = **guard;
  // Read again, since playback may have started or stopped between the check and the lock.
  const bool playing = shared.playing.load(std::memory_order_relaxed);
  const double now = engine::play_time(shared, state.sample_rate);
  bool changed = false;
  if (playing) {
    if (!state.pass_open) state.pass_start = now;
    state.pass_open = true;
    changed = open_write_passes(state, now);
  } else {
    state.pass_open = false;
  }
  std::vector<Pass> passes;
  passes.swap(state.passes);
  for (Pass& pass : passes) {
    // Holds when playback stopped or jumped back by more than 0.05 s: with last at 10, now 9.97
    // carries on and 9.9 ends the pass at the furthest time reached.
    PassEnd kind = PassEnd::over;
    double end = pass.reached;
    if (playing && now + 0.05 >= pass.last) {
      pass.reached = std::max(pass.reached, now);
      // A touch pass ends after 0.3 s without a newer value: last 10 and now 10.4 release it, with
      // 10.4 as the end.
      if (pass.mode == automation::Mode::touch && now - pass.last > 0.3) {
        kind = PassEnd::touch_released;
        end = pass.reached;
      } else {
        kind = PassEnd::recording;
        end = now;
      }
    }
    std::vector<automation::Point> points = pass_points(pass, kind, end);
    const automation::Automation* a = automation::of(state.project, pass.target);
    const automation::Lane* lane = a ? automation::lane(*a, pass.param) : nullptr;
    // Comparing first keeps a tick that yields the same points from publishing a new plan.
    if (lane == nullptr || lane->points != points) {
      if (automation::Automation* w = automation::of_mut(state.project, pass.target)) {
        automation::Lane& l = automation::lane_or_new(*w, pass.param);
        l.points = std::move(points);
        l.shown = true;
      }
      changed = true;
    }
    // Last use of the pass, so it can be moved; a released or ended one is not put back.
    if (kind == PassEnd::recording) state.passes.push_back(std::move(pass));
  }
  if (!changed) return;
  engine::publish_plan(state, shared);
  engine.notify_listener(state);
}

}  // namespace commands::automation_cmd
