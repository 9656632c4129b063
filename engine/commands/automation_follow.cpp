/*
 * Keeps automation lanes in step with project edits: points move along with clips that moved, and
 * parameter changes made during playback are recorded as new points. after_edit compares the
 * edited project with a snapshot from before the edit, while write_live_param_automation takes
 * hosted plugin values by name. Both hand their changes to record_change, which extends the pass
 * kept in the engine state for that target and parameter and rewrites its lane. In after_edit,
 * pruning and clip following come before recording, so freshly recorded points are not shifted by
 * the same edit.
 */
#include "engine/commands/automation_follow.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>

#include "engine/automation/lanes.h"
#include "engine/automation/points.h"
#include "engine/automation/write_pass.h"
#include "engine/commands/automation_args.h"
#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/play_time.h"
#include "engine/engine/snapshot.h"
#include "engine/host_seam/plugin_host.h"
#include "engine/model/project.h"
#include "engine/util/unicode.h"

namespace commands::automation_cmd {

using automation::Pass;
using automation::PassEnd;

namespace {

// Writes a pass's points into its lane (created when missing) and shows the lane.
void write_lane(model::Project& project, const Pass& pass, std::vector<automation::Point> points,
                std::optional<std::uint64_t> index) {
  automation::Automation* a = automation::of_mut(project, pass.target);
  if (a == nullptr) return;
  automation::Lane& lane = automation::lane_or_new(*a, pass.param);
  // Without an index the lane keeps the one it has, as when an ended pass is written out.
  if (index) lane.index = index;
  lane.points = std::move(points);
  lane.shown = true;
}

// The stretch a clip covered before it moved, and the signed distance it went.
struct Move {
  double from = 0;
  double to = 0;
  double shift = 0;
};

}  // namespace

namespace {

// Positions of the tracks the changes name (every track when they name none in particular).
std::vector<std::size_t> changed_tracks(const model::Project& project,
                                        const engine::ProjectChanges& changes) {
  std::vector<std::size_t> out;
  if (!changes.same_tracks()) {
    out.resize(project.tracks.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
  }
  // These positions index the edited project's tracks directly, so they must be valid there.
  for (const engine::TrackChange& c : changes.tracks) out.push_back(c.index);
  return out;
}

// Shifts the points of `track`'s lanes under the clips that moved since `old_clips`.
void follow_track(model::Track& track, const std::vector<model::Clip>& old_clips) {
  std::vector<Move> moves;
  for (const auto& clip : track.clips) {
    const auto it =
        std::find_if(old_clips.begin(), old_clips.end(), [&](const auto& c) { return c.id == clip.id; });
    // A clip that was not there before has no old position to follow from.
    if (it == old_clips.end()) continue;
    // Only a pure move counts: a clip that was also trimmed or resized leaves its points where
    // they are. A clip of length 2 going from 4 to 7 gives from 4, to 6, shift 3.
    if (std::abs(clip.start - it->start) > 1e-9 && std::abs(clip.length - it->length) < 1e-6 &&
        std::abs(clip.offset - it->offset) < 1e-6) {
      moves.push_back(Move{it->start, it->start + it->length, clip.start - it->start});
    }
  }
  // Moves to the right go from the rightmost clip, moves to the left from the leftmost, so
  // no moved range lands on one that is still to move.
  std::stable_sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) {
    return a.shift > 0 ? a.from > b.from : a.from < b.from;
  });
  for (const Move& m : moves) {
    for (auto& lane : track.automation.lanes) automation::shift_range(lane.points, m.from, m.to, m.shift);
  }
}

}  // namespace

void follow_clips(model::Project& edited, const engine::Snapshot& before,
                  const engine::ProjectChanges& changes) {
  for (const std::size_t i : changed_tracks(edited, changes)) {
    model::Track& track = edited.tracks[i];
    if (track.automation.lanes.empty()) continue;
    const std::optional<engine::Snapshot::TrackView> old = before.track(track.id, i);
    // If the edit itself changed the automation, its points are taken as placed; shifting them
    // again would move them twice. A new track has no old state and is skipped too.
    if (!old || !(old->settings->automation == track.automation)) continue;
    if (*old->clips == track.clips) continue;
    follow_track(track, *old->clips);
  }
}

// Finds or opens the pass for this target and parameter, adds the value at time t, then rebuilds
// the lane from the whole pass, so the lane is up to date after each change.
void record_change(engine::EngineState& state, const std::string& target, const automation::ParamDesc& desc,
                   automation::Mode mode, double value_before, double value, double t) {
  model::Project& project = state.project;
  auto& passes = state.passes;
  auto find = [&] {
    return std::find_if(passes.begin(), passes.end(),
                        [&](const Pass& p) { return p.target == target && p.param == desc.key; });
  };
  auto it = find();
  // A jump back in time ends the pass, with 0.05 of slack. With last at 10, t = 9.9 ends it, while
  // t = 9.97 carries on.
  if (it != passes.end() && t + 0.05 < it->last) {
    // The pass is moved out first because erasing destroys the element and invalidates the
    // iterator.
    Pass ended = std::move(*it);
    passes.erase(it);
    write_lane(project, ended, pass_points(ended, PassEnd::over, ended.reached), std::nullopt);
    it = passes.end();
  }
  if (it == passes.end()) {
    Pass p;
    p.target = target;
    p.param = desc.key;
    if (const automation::Automation* a = automation::of(project, target)) {
      // The lane's points must be copied before write_lane replaces them. They already include a
      // pass that was ended just above.
      if (const automation::Lane* l = automation::lane(*a, desc.key)) p.prior = l->points;
    }
    // Before the first tick of this playback the start it keeps is an earlier playback's: the
    // playback is then first seen here.
    const double since = state.pass_open ? state.pass_start : t;
    // Write mode reaches back to the start of playback; other modes begin at the change. With
    // pass_start 2 and t = 5, a write pass starts at 2 and is seeded there with the new value.
    p.start = mode == automation::Mode::write ? std::min(since, t) : t;
    if (p.start < t - automation::k_instant) p.values.emplace_back(p.start, value);
    p.fallback = value_before;
    p.last = p.reached = t;
    // A 400th of the parameter's range, so 0.0025 for a range of 0 to 1.
    p.tolerance = std::abs(desc.max - desc.min) / 400.0;
    p.stepped = desc.stepped;
    p.mode = mode;
    passes.push_back(std::move(p));
    it = std::prev(passes.end());
  }
  Pass& pass = *it;
  // A second change at practically the same instant replaces the first instead of stacking on it.
  if (!pass.values.empty() && std::abs(pass.values.back().first - t) < automation::k_instant)
    pass.values.pop_back();
  // After a pause the old value is held until just before the change, so no long ramp appears.
  // With 0.3 at 1.0 and 0.8 arriving at 2.0, a point of 0.3 goes in at 1.98.
  if (!pass.stepped && !pass.values.empty() && pass.values.back().first < t - 0.12) {
    pass.values.emplace_back(t - 0.02, pass.values.back().second);
  }
  double v = std::clamp(value, desc.min, desc.max);
  if (pass.stepped) v = automation::round_half_away(v);
  pass.values.emplace_back(t, v);
  pass.last = t;
  // Time may slip back slightly within a pass: last follows it, but reached keeps the furthest
  // point.
  pass.reached = std::max(pass.reached, t);
  write_lane(project, pass, pass_points(pass, PassEnd::recording, t), desc.index);
}

void after_edit(engine::Engine& engine, engine::EngineState& state, const engine::Snapshot& before,
                const engine::ProjectChanges& changes) {
  model::Project& edited = state.project;
  const std::vector<std::size_t> tracks = changed_tracks(edited, changes);
  automation::prune(edited, tracks, changes.all || changes.settings || changes.track_list);
  if (edited.automation_follows_clips) follow_clips(edited, before, changes);
  io::Shared& shared = engine.shared();
  // While stopped, an edit still prunes and follows clips but records nothing.
  if (!shared.playing.load(std::memory_order_relaxed)) return;
  std::vector<std::pair<std::string, automation::Mode>> targets;
  for (const std::size_t i : tracks) {
    const model::Track& track = edited.tracks[i];
    if (track.automation.mode != automation::Mode::read)
      targets.emplace_back(track.id, track.automation.mode);
  }
  if (edited.master.automation.mode != automation::Mode::read) {
    targets.emplace_back("master", edited.master.automation.mode);
  }
  if (targets.empty()) return;
  // Only while a write pass may record: the values before the edit are read from a copy.
  const model::Project old = before.restore();
  const double t = engine::play_time(shared, state.sample_rate);
  // Differences are gathered in full before recording starts, because record_change writes lanes
  // into the same project that is being read here.
  std::vector<std::tuple<std::string, automation::ParamDesc, automation::Mode, double>> changed;
  for (const auto& [target, mode] : targets) {
    // A track created by this edit has no earlier values to compare with; the master is not looked
    // up among the tracks.
    if (target != "master" && track_of(old, target) == nullptr) continue;
    for (automation::ParamDesc& desc : automation::targets_opt(edited, target, true)) {
      const auto was = automation::describe(old, target, desc.key);
      // A parameter that did not exist before the edit is skipped, as is a difference of rounding
      // size.
      if (!was || std::abs(was->value - desc.value) <= 1e-9) continue;
      changed.emplace_back(target, std::move(desc), mode, was->value);
    }
  }
  for (const auto& [target, desc, mode, old_value] : changed) {
    record_change(state, target, desc, mode, old_value, desc.value, t);
  }
}

}  // namespace commands::automation_cmd

namespace commands {

void write_live_param_automation(engine::Engine& engine, engine::EngineState& state, std::string_view target,
                                 const model::Plugin& device, const std::optional<dsp::ParamMap>& values) {
  if (!values || values->empty() || !engine.shared().playing.load(std::memory_order_relaxed)) return;
  auto owner = automation_cmd::resolve_target(state.project, target);
  if (!owner) return;
  const automation::Automation* a = automation::of(state.project, owner->first);
  const auto live = state.ext.find(device.id);
  // Recording needs a target whose mode is not read and a live instance of the plugin to list its
  // parameters.
  if (a == nullptr || a->mode == automation::Mode::read || live == state.ext.end() || !live->second) return;
  const automation::Mode mode = a->mode;
  const double t = engine::play_time(engine.shared(), state.sample_rate);
  const std::vector<engine::ExtParam> list = live->second->params();
  for (const auto& [name, value] : *values) {
    // Names match regardless of case, and those the plugin does not list are skipped.
    const std::string wanted = util::unicode_lower(name);
    const auto p = std::find_if(list.begin(), list.end(), [&](const engine::ExtParam& e) {
      return util::unicode_lower(e.name) == wanted;
    });
    if (p == list.end()) continue;
    // The key uses the plugin's own spelling, so differently cased requests reach the same lane.
    automation::ParamDesc desc = automation::mixer_desc(automation::fx_key(device.id, p->name), p->name,
                                                        device.name, "", 0, 1, value, false);
    desc.index = p->index;
    // The earlier value comes from the lane at t if the lane is being read and has a value there;
    // otherwise the new value stands in for it.
    double before = value;
    // Looked up afresh for each value, since recording the previous one may have added a lane.
    if (const automation::Automation* now = automation::of(state.project, owner->first)) {
      const automation::Lane* lane = automation::lane(*now, desc.key);
      if (lane != nullptr && lane->read) before = automation::value_at(lane->points, t).value_or(value);
    }
    automation_cmd::record_change(state, owner->first, desc, mode, before, value, t);
  }
}

}  // namespace commands
