/*
 * Re-times project material for a new tempo map by turning a stored time into a beat on the old
 * map and back into seconds on the new one. retime_between fills a RetimeArgs, shifts the chosen
 * audio clips itself and hands the rest to move_to_map, which walks the clips, lanes, markers,
 * loop and references. Lengths and offsets are not converted directly: both ends are moved as
 * timeline positions and subtracted, because the tempo may vary between them. Clip, marker, loop
 * and point times are floored at zero.
 */
#include "engine/automation/grid_move.h"

#include <algorithm>

#include "engine/automation/points.h"
#include "engine/model/project.h"
#include "engine/takes/take_group.h"

namespace tempo {

double moved(const TempoMap& from, const TempoMap& to, double t) {
  return to.beat_to_sec(from.sec_to_beat(t));
}

}  // namespace tempo

namespace {

using tempo::moved;

// Points moved with the grid, then normalised as every lane edit leaves them.
void move_lane(automation::Lane& lane, const tempo::TempoMap& from, const tempo::TempoMap& to) {
  for (automation::Point& p : lane.points) p.t = std::max(moved(from, to, p.t), 0.0);
  automation::normalize(lane.points);
}

void move_lanes(automation::Automation& a, const tempo::TempoMap& from, const tempo::TempoMap& to) {
  for (automation::Lane& lane : a.lanes) move_lane(lane, from, to);
}

// Takes and comp segments count from the content origin, t0 = start - b, so each is moved as t0
// plus its own time, then measured from the moved origin. With constant tempos counted from zero,
// 120 to 60 BPM, start 4, offset 1, length 2 and no takes: t0 goes from 3 to 6, start from 4 to 8,
// offset becomes 2 and length 4.
void move_midi_clip(model::Clip& c, const tempo::TempoMap& from, const tempo::TempoMap& to) {
  auto m = [&](double t) { return moved(from, to, t); };
  const bool flat = c.takes && c.takes->flat_at;
  const double b = c.offset + (flat ? *c.takes->flat_at : 0.0);
  const double t0 = c.start - b;
  const double t0n = m(t0);
  const double S = m(c.start);
  // Kept because c.start is overwritten before the new length is worked out.
  const double old_start = c.start, old_len = c.length;
  if (c.takes) {
    takes::TakeGroup& g = *c.takes;
    for (takes::Take& t : g.takes) {
      const double ns = m(c.start + t.start - b) - t0n;
      const double ne = m(c.start + t.start + t.length - b) - t0n;
      t.start = std::max(ns, 0.0);
      t.length = std::max(ne - ns, 0.0);
    }
    for (takes::Seg& s : g.comp) {
      s.start = m(c.start + s.start - b) - t0n;
      s.end = m(c.start + s.end - b) - t0n;
    }
    takes::fix(g);
    if (g.flat_at) g.flat_at = m(c.start + *g.flat_at - b) - t0n;
  }
  const double flat_now = c.takes && c.takes->flat_at ? *c.takes->flat_at : 0.0;
  c.offset = std::max(S - t0n - flat_now, 0.0);
  c.start = std::max(S, 0.0);
  c.length = std::max(m(old_start + old_len) - S, 0.0001);
  // A take group's notes are rebuilt on the new grid from its comp.
  takes::refresh_midi(c, to);
}

}  // namespace

namespace tempo {

void move_to_map(model::Project& project, const RetimeArgs& args) {
  // All three maps are dereferenced here, so audio_from must be set even when args.all is false.
  const TempoMap& to = *args.to;
  const TempoMap& midi = *args.midi_from;
  const TempoMap& audio = *args.audio_from;
  for (model::Track& track : project.tracks) {
    for (model::Clip& c : track.clips) {
      if (c.kind != model::ClipKind::midi) continue;
      if (std::find(args.keep.begin(), args.keep.end(), c.id) != args.keep.end()) continue;
      move_midi_clip(c, midi, to);
    }
    switch (track.kind) {
      case model::TrackKind::instrument:
        move_lanes(track.automation, midi, to);
        break;
      case model::TrackKind::audio:
        if (args.all) move_lanes(track.automation, audio, to);
        break;
      case model::TrackKind::bus:
        if (!args.tracks_only) move_lanes(track.automation, args.all ? audio : midi, to);
        break;
    }
  }
  if (args.tracks_only) return;
  const TempoMap& from = args.all ? audio : midi;
  auto f = [&](double t) { return moved(from, to, t); };
  move_lanes(project.master.automation, from, to);
  for (automation::Marker& mk : project.markers) {
    const double old = mk.time;
    mk.time = std::max(f(old), 0.0);
    // The end is moved from the old time, since mk.time already holds the new one.
    mk.length = mk.length > 0 ? std::max(f(old + mk.length) - f(old), 0.0) : 0.0;
  }
  project.loop_start = std::max(f(project.loop_start), 0.0);
  project.loop_end = std::max(f(project.loop_end), 0.0);
  for (reference::Reference& r : project.references) {
    if (r.loop_enabled) {
      // The project time loop_start - offset moves; loop_start itself stays. With times doubling,
      // loop_start 10 and offset 4 give 10 - 12 = -2.
      r.offset = r.loop_start - f(r.loop_start - r.offset);
    } else {
      const double a = std::max(r.offset, 0.0);
      r.offset = a - f(a - r.offset);
    }
  }
}

}  // namespace tempo

namespace tempo {

void retime_between(model::Project& project, const tempo::TempoMap& from, const tempo::TempoMap& to,
                    const std::vector<std::string>& clips) {
  RetimeArgs args;
  args.midi_from = &from;
  args.audio_from = &from;
  args.to = &to;
  args.all = true;
  auto chosen = [&](const std::string& id) {
    return clips.empty() || std::find(clips.begin(), clips.end(), id) != clips.end();
  };
  for (model::Track& track : project.tracks) {
    for (model::Clip& c : track.clips) {
      if (!chosen(c.id)) {
        args.keep.push_back(c.id);
      } else if (c.kind == model::ClipKind::audio) {
        // move_to_map passes over audio clips, so their start moves here; length and offset stay.
        c.start = std::max(tempo::moved(from, to, c.start), 0.0);
      }
    }
  }
  tempo::move_to_map(project, args);
}

}  // namespace tempo
