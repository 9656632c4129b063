/*
 * Finds what part of a clip lies under the pointer, turns pointer movement into a preview of that
 * clip, and turns the finished preview into edit commands. The zone found by the hit test decides
 * which fields a drag may change and which command the drop produces. A drag holds the untouched
 * initial clip beside the preview; updates compute from the former, and the drop compares the two.
 * Nothing here changes the project: the commands are returned to the caller.
 */
#include "app/features/arrange/clip_gesture.h"

#include <algorithm>
#include <cmath>

#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "ui/actions/selection.h"

namespace app::arrange {
namespace {

// Changes smaller than this are not sent (a click-and-release makes no undo step).
constexpr double k_min_change = 0.000001;
// Clips this narrow (points) have only the body zone.
constexpr float k_body_only = 28;

// Rounds to five decimals with halves away from zero, by flooring the magnitude and restoring the
// sign: 1.234567 scales to 123456.7 and comes back as 1.23457.
double round5(double v) {
  const double scaled = v * 100000.0;
  return (scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5)) / 100000.0;
}

// Audio clips fit only audio tracks; clips of any other kind fit only instrument tracks.
bool holds(const model::Track& track, const model::Clip& clip) {
  return clip.kind == model::ClipKind::audio ? track.kind == model::TrackKind::audio
                                             : track.kind == model::TrackKind::instrument;
}

// Null when the clip names no asset or the project lacks it; a right-edge drag then has no upper
// limit. The pointer refers into the project's own map.
const model::Asset* asset_of(const model::Project& project, const model::Clip& clip) {
  if (!clip.asset) return nullptr;
  const auto it = project.assets.find(*clip.asset);
  return it == project.assets.end() ? nullptr : &it->second;
}

}  // namespace

nlohmann::json time_arg(double seconds) {
  if (!std::isfinite(seconds)) return nullptr;
  return round5(seconds);
}

// Clips are tried from last to first, so where two overlap the later one in the track's list wins.
std::optional<ClipHit> clip_at(const LaneContext& lanes, panels::Vec2 p) {
  const model::Project& project = *lanes.project;
  const std::size_t row = lanes.rows.row_at(p.y);
  if (row >= project.tracks.size()) return std::nullopt;
  const float top = lanes.rows.y(row);
  if (p.y < top + 2 || p.y > top + lanes.h - 2) return std::nullopt;
  const model::Track& track = project.tracks[row];
  for (auto it = track.clips.rbegin(); it != track.clips.rend(); ++it) {
    const model::Clip& c = *it;
    const float x0 = lanes.view.x(c.start);
    // A very short clip still gets a target 2 points wide.
    const float x1 = std::max(lanes.view.x(c.start + c.length), x0 + 2);
    if (p.x < x0 || p.x > x1) continue;
    ClipHit hit{c, row, ClipZone::body};
    const float w = x1 - x0;
    if (w <= k_body_only) return hit;
    const auto z = static_cast<float>(lanes.view.zoom);
    // The fade handles are tested before the edges. With no fade-in the handle sits at x0 + 4 and
    // reaches to x0 + 10, so in this band it covers the whole left-edge zone. The width check
    // above also keeps the clamp bounds in order.
    if (c.kind == model::ClipKind::audio && p.y >= top + 16 && p.y <= top + 28) {
      const float hin = std::clamp(x0 + static_cast<float>(c.fade_in) * z, x0 + 4, x1 - 4);
      if (std::abs(p.x - hin) <= 6) return hit.zone = ClipZone::fade_in, hit;
      const float hout = std::clamp(x1 - static_cast<float>(c.fade_out) * z, x0 + 4, x1 - 4);
      if (std::abs(p.x - hout) <= 6) return hit.zone = ClipZone::fade_out, hit;
    }
    if (p.x < x0 + 6)
      hit.zone = ClipZone::left_edge;
    else if (p.x > x1 - 6)
      hit.zone = ClipZone::right_edge;
    return hit;
  }
  return std::nullopt;
}

double snap_clip_time(const SnapRule& rule, const model::Project& project, bool bypass, double t) {
  if (std::isnan(t)) return 0.0;
  if (!rule.snap || bypass) return std::max(t, 0.0);
  const ::tempo::TempoMap map = ::tempo::map_of(project);
  return tempo_ui::snap_time(map, tempo_ui::grid_step(map, rule.grid, rule.zoom, t), t);
}

// The cut must lie strictly inside the clip by 2 points or 1 ms, whichever is longer. At zoom 100
// a clip from 1 s to 3 s accepts cuts between 1.02 and 2.98. The snapped time is returned even
// when the split is refused.
std::pair<bool, double> split_point(const SnapRule& rule, const model::Project& project, bool bypass,
                                    double start, double length, double t) {
  const double cut = snap_clip_time(rule, project, bypass, t);
  const double margin = std::max(2.0 / rule.zoom, 0.001);
  return {start + margin < cut && cut < start + length - margin, cut};
}

void drag_update(ClipDrag& drag, const LaneContext& lanes, const SnapRule& rule, panels::Vec2 p, bool alt) {
  const model::Project& project = *lanes.project;
  const model::Clip& in = drag.initial;
  model::Clip& out = drag.preview;
  const double t = lanes.view.t(p.x);
  // Edge drags stop at 8 points of width, or at the clip's own length if it is already shorter, so
  // touching a tiny clip doesn't stretch it.
  const double min_len = std::min(8.0 / lanes.view.zoom, in.length);
  const double end = in.start + in.length;
  switch (drag.zone) {
    case ClipZone::body: {
      out.start = snap_clip_time(rule, project, alt, t - drag.grab_offset);
      const std::size_t row = lanes.rows.row_at(p.y);
      if (row < project.tracks.size()) {
        drag.new_track = false;
        // Over a track of the wrong kind the last accepted target stays.
        if (holds(project.tracks[row], in)) drag.target_track = row;
      } else {
        drag.new_track = p.y >= lanes.rows.y(project.tracks.size());
      }
      break;
    }
    case ClipZone::right_edge: {
      const model::Asset* asset = asset_of(project, in);
      // The right edge stops where the source ends: start 5, offset 2 and a 10 s asset give 13.
      // The max below keeps the clamp bounds ordered when less than the minimum length remains.
      const double limit = asset ? in.start + (asset->duration - in.offset) : HUGE_VAL;
      const double e = std::clamp(snap_clip_time(rule, project, alt, t), in.start + min_len,
                                  std::max(limit, in.start + min_len));
      out.length = e - in.start;
      break;
    }
    case ClipZone::left_edge: {
      // An audio clip can grow left only by the material before its offset: start 5 and offset 2
      // allow 3.
      const double lo = in.kind == model::ClipKind::audio ? std::max(in.start - in.offset, 0.0) : 0.0;
      const double hi = end - min_len;
      const double s = std::clamp(snap_clip_time(rule, project, alt, t), std::min(lo, hi), std::max(lo, hi));
      out.start = s;
      out.length = end - s;
      if (in.kind == model::ClipKind::audio) {
        // The offset moves with the start, so the audio that remains keeps its place on the
        // timeline.
        out.offset = in.offset + (s - in.start);
        out.fade_in = std::min(in.fade_in, out.length);
      } else {
        const ::tempo::TempoMap map = ::tempo::map_of(project);
        // Note starts are beats relative to the clip, so they shift against the edge: at 120 BPM,
        // starting 0.5 s later subtracts 1 beat. Beginning from the initial notes keeps repeated
        // updates from adding up.
        const double d = map.sec_to_beat(s) - map.sec_to_beat(in.start);
        out.notes = in.notes;
        for (model::Note& n : out.notes) n.start -= d;
      }
      break;
    }
    case ClipZone::fade_in:
      // The two fades may meet but not overlap: a 4 s clip with a 1 s fade-out allows at most 3 s
      // here.
      out.fade_in = std::min(std::max(t - in.start, 0.0), std::max(in.length - in.fade_out, 0.0));
      break;
    case ClipZone::fade_out:
      out.fade_out = std::min(std::max(end - t, 0.0), std::max(in.length - in.fade_in, 0.0));
      break;
  }
}

// Returns an empty list when the drag changed nothing worth sending. Only a drop on a new track
// reads `alt`, as its copy flag.
std::vector<Command> drop_commands(const ClipDrag& drag, const model::Project& project,
                                   const std::vector<std::string>& others, bool alt, std::uint64_t frame_ms) {
  std::vector<Command> out;
  const model::Clip& in = drag.initial;
  const model::Clip& pv = drag.preview;
  const double delta = pv.start - in.start;
  switch (drag.zone) {
    case ClipZone::body: {
      if (drag.new_track) {
        out.push_back({"clip_to_new_track", {{"clip", in.id}, {"start", time_arg(pv.start)}, {"copy", alt}}});
        break;
      }
      nlohmann::json args{{"clip", in.id}, {"start", time_arg(pv.start)}};
      const bool moved_track =
          drag.target_track != drag.source_track && drag.target_track < project.tracks.size();
      if (moved_track) args["track"] = project.tracks[drag.target_track].id;
      // A change of track is sent even when the start time stayed the same.
      if (!moved_track && std::abs(delta) <= k_min_change) break;
      const std::string gesture = "multi-" + std::to_string(frame_ms);
      if (!others.empty()) args["gesture"] = gesture;
      out.push_back({"clip_move", std::move(args)});
      // The other clips follow only in time and keep their tracks, so a purely vertical move
      // leaves them alone.
      if (others.empty() || std::abs(delta) <= k_min_change) break;
      for (const std::string& id : others) {
        const auto found = app::find_clip(project, id);
        if (!found) continue;
        // Each start is held at 0 separately: with a delta of -2, a clip at 1 s lands on 0.
        out.push_back({"clip_move",
                       {{"clip", id},
                        {"start", time_arg(std::max(found->second->start + delta, 0.0))},
                        {"gesture", gesture}}});
      }
      break;
    }
    case ClipZone::left_edge:
      if (std::abs(delta) <= k_min_change) break;
      // The shifted preview notes are not sent; the flag asks for them to stay in place instead.
      if (in.kind == model::ClipKind::midi)
        out.push_back({"clip_set",
                       {{"clip", in.id},
                        {"start", time_arg(pv.start)},
                        {"length", time_arg(pv.length)},
                        {"keep_notes_in_place", true}}});
      else
        out.push_back({"clip_set",
                       {{"clip", in.id},
                        {"start", time_arg(pv.start)},
                        {"offset", time_arg(pv.offset)},
                        {"length", time_arg(pv.length)}}});
      break;
    case ClipZone::right_edge:
      if (std::abs(pv.length - in.length) > k_min_change)
        out.push_back({"clip_set", {{"clip", in.id}, {"length", time_arg(pv.length)}}});
      break;
    case ClipZone::fade_in:
      if (std::abs(pv.fade_in - in.fade_in) > k_min_change)
        out.push_back({"clip_set", {{"clip", in.id}, {"fade_in", time_arg(pv.fade_in)}}});
      break;
    case ClipZone::fade_out:
      if (std::abs(pv.fade_out - in.fade_out) > k_min_change)
        out.push_back({"clip_set", {{"clip", in.id}, {"fade_out", time_arg(pv.fade_out)}}});
      break;
  }
  return out;
}

}  // namespace app::arrange
