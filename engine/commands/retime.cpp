/*
 * Moves audio clips from one tempo map to another by turning a time into its beat on the old map
 * and that beat into seconds on the new one. The pass lists the audio clips, conforms take groups
 * take by take and clips with an asset as a whole, and moves the rest of the project last. Both
 * kinds work from a copy of the clip's old numbers, render through the stretch seam, then look the
 * clip up again before writing. A clip that cannot be conformed gives a "skipped" report and the
 * pass goes on.
 */
#include "engine/commands/retime.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/automation/points.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/project.h"
#include "engine/model/warp_map.h"
#include "engine/takes/take_group.h"
#include "engine/tempo/stretch_seam.h"
#include "engine/util/rounding.h"

namespace commands::tempo_cmds {

namespace {

using commands::Json;
using tempo::moved;

constexpr const char* k_no_stretch = "time stretch is not available in this build";
// Markers closer than this to either end of the material add nothing to a render.
constexpr double k_edge_s = 0.002;

// The engine's stretch engine; none for a state that belongs to no engine.
const tempo::StretchSeam& stretch_of(const engine::EngineState& st) {
  // Static because a reference to it is returned. Callers test the seam's function members for
  // null before calling them, and that test is what reports a missing stretch engine.
  static const tempo::StretchSeam k_none;
  return st.services != nullptr ? st.services->stretch : k_none;
}

Json skipped(const std::string& id, std::string why) {
  return Json{{"clip", id}, {"skipped", std::move(why)}};
}

// Automation of the clip's track that lay inside the clip moves with it, replacing what lies
// in its new span; points outside stay.
void move_clip_automation(model::Project& project, const std::string& track_id, double old_start,
                          double old_len, const tempo::TempoMap& from, const tempo::TempoMap& to) {
  model::Track* track = nullptr;
  for (model::Track& t : project.tracks) {
    if (t.id == track_id) track = &t;
  }
  if (track == nullptr) return;
  // Widens both spans by a microsecond at each end, so points sitting exactly on a clip edge are
  // taken along despite rounding.
  constexpr double eps = 0.000001;
  const double lo = old_start - eps, hi = old_start + old_len + eps;
  const double nlo = moved(from, to, old_start) - eps, nhi = moved(from, to, old_start + old_len) + eps;
  for (automation::Lane& lane : track->automation.lanes) {
    std::vector<automation::Point> inside;
    for (const automation::Point& p : lane.points) {
      if (p.t >= lo && p.t <= hi) inside.push_back(p);
    }
    // A lane with no point inside the old span is left alone, even where it has points in the new
    // span.
    if (inside.empty()) continue;
    for (automation::Point& p : inside) p.t = std::max(moved(from, to, p.t), 0.0);
    // The moved copies go back in after both erasures, or the second would delete them. Going from
    // a steady 120 to 60 bpm, a clip at 2 to 4 s lands on 4 to 8 s: its point at 3 s goes to 6 s,
    // and the lane's own points between 4 and 8 s are dropped.
    std::erase_if(lane.points, [&](const automation::Point& p) { return p.t >= lo && p.t <= hi; });
    std::erase_if(lane.points, [&](const automation::Point& p) { return p.t >= nlo && p.t <= nhi; });
    lane.points.insert(lane.points.end(), inside.begin(), inside.end());
    automation::normalize(lane.points);
  }
}

// A clip holding a take group, conformed take by take; its report, or a skipped one.
Json conform_takes(engine::EngineState& st, const std::string& id, const tempo::RetimeArgs& args) {
  const tempo::TempoMap& from = *args.audio_from;
  const tempo::TempoMap& to = *args.to;
  auto m = [&](double t) { return moved(from, to, t); };
  auto found = engine::clip_by_id_mut(st.project, id);
  if (!found) return skipped(id, found.error());
  // A copy, so the old positions stay readable while the live clip is overwritten further down.
  model::Clip c = **found;
  if (!c.takes) return skipped(id, "not a take group");
  const takes::TakeGroup& g = *c.takes;
  // Take and segment times count from the group's own zero, which lies b seconds before the clip's
  // start on the timeline. With start 10, offset 1 and flat_at 2, b is 3 and the group's zero is
  // at 7 s; t0n is that point on the new map.
  const double b = c.offset + g.flat_at.value_or(0.0);
  const double t0n = m(c.start - b);
  const stretch::Mode mode = args.mode ? static_cast<stretch::Mode>(*args.mode) : stretch::Mode::auto_;
  const tempo::StretchSeam& seam = stretch_of(st);
  std::vector<std::optional<std::string>> rendered(g.takes.size());
  std::optional<stretch::Mode> first_mode;
  for (std::size_t i = 0; i < g.takes.size(); ++i) {
    const takes::Take& tk = g.takes[i];
    // Takes without an asset or no longer than 20 ms are not rendered. They keep their asset and
    // offset, but their start and length are still moved below.
    if (!tk.asset || tk.length <= 0.02) continue;
    if (seam.render == nullptr) return skipped(id, k_no_stretch);
    const double s = c.start + tk.start - b;
    tempo::TakeRender job;
    job.asset = *tk.asset;
    job.source_offset = tk.offset;
    job.source_length = tk.length;
    // The length is the distance between the two moved ends, not the old length times a ratio, so
    // it stays right when the tempo changes within the take.
    job.target_length = m(s + tk.length) - m(s);
    for (const auto& [src, dst] : bend_anchors(from, to, s, tk.length)) {
      if (src > k_edge_s && src < tk.length - k_edge_s) job.anchors.push_back({src, dst});
    }
    job.mode = mode;
    job.name = tk.name + " conformed";
    auto r = seam.render(st, job);
    // One failed render skips the whole group. No take has been written to yet at this point, so
    // the group never ends up half conformed here.
    if (!r) return skipped(id, r.error());
    rendered[i] = r->asset;
    if (!first_mode) first_mode = r->resolved;
  }
  const double new_start = m(c.start);
  const double new_len = m(c.start + c.length) - new_start;
  // Looked up afresh because the renders were given the whole engine state; a clip that is gone or
  // no longer holds takes is skipped.
  auto again = engine::clip_by_id_mut(st.project, id);
  if (!again || !(*again)->takes) return skipped(id, "not a take group");
  model::Clip& live = **again;
  takes::TakeGroup& lg = *live.takes;
  for (std::size_t i = 0; i < lg.takes.size() && i < rendered.size(); ++i) {
    takes::Take& tk = lg.takes[i];
    if (rendered[i]) {
      tk.asset = rendered[i];
      tk.offset = 0;
    }
    const double ns = m(c.start + tk.start - b) - t0n;
    tk.start = std::max(ns, 0.0);
    // Reads the old start and length from the copy `g`, since tk.start was just overwritten.
    // Subtracting the clamped new start keeps the take's end on its beat even when the start was
    // held at 0.
    tk.length = std::max(m(c.start + g.takes[i].start + g.takes[i].length - b) - t0n - tk.start, 0.0);
  }
  for (takes::Seg& sg : lg.comp) {
    sg.start = m(c.start + sg.start - b) - t0n;
    sg.end = m(c.start + sg.end - b) - t0n;
  }
  takes::fix(lg);
  // A clip with flat_at set keeps its start, offset and length here, because `retime` goes on to
  // conform_plain for it when it has an asset. Otherwise the offset becomes the distance from the
  // group's moved zero to the moved clip start.
  if (lg.flat_at) {
    lg.flat_at = m(c.start) - t0n;
  } else {
    live.offset = std::max(m(c.start) - t0n, 0.0);
    live.start = std::max(new_start, 0.0);
    live.length = std::max(new_len, 0.0001);
  }
  // The mode is the one the first rendered take resolved to, or poly when none was rendered; the
  // take count includes those left unrendered.
  return Json{{"clip", id},
              {"take_group", true},
              {"takes", g.takes.size()},
              {"mode", std::string(stretch::to_string(first_mode.value_or(stretch::Mode::poly)))},
              {"length", util::round_to(new_len, 3)}};
}

// A plain audio clip re-rendered so its markers and the maps' bends keep their beats.
Json conform_plain(engine::EngineState& st, const std::string& track_id, const model::Clip& c,
                   const tempo::RetimeArgs& args) {
  const tempo::TempoMap& from = *args.audio_from;
  const tempo::TempoMap& to = *args.to;
  auto m = [&](double t) { return moved(from, to, t); };
  const tempo::StretchSeam& seam = stretch_of(st);
  if (seam.source == nullptr || seam.apply == nullptr) return skipped(c.id, k_no_stretch);
  auto src = seam.source(st, c);
  if (!src) return skipped(c.id, src.error());
  const stretch::StretchState& old = src->state;
  // o is how far into the stretched span the clip starts. While the clip still plays the source
  // asset itself, its offset counts from the start of that asset, so the span's own source_offset
  // comes off: start 10, offset 3 and source_offset 1 give o = 2, and the span begins at t0 = 8 s.
  const double o = c.offset - (old.rendered_asset == old.source_asset ? old.source_offset : 0.0);
  const double t0 = c.start - o;
  const double t0n = m(t0);
  // Old markers and bends are gathered as seconds from t0 on the old timeline, then sorted
  // together, so the new markers are built in time order.
  std::vector<double> points;
  for (const stretch::WarpMarker& w : old.markers) points.push_back(w.dst);
  for (const auto& [p, q] : bend_anchors(from, to, t0, old.length)) points.push_back(p);
  std::sort(points.begin(), points.end());
  stretch::StretchState wanted = old;
  wanted.markers.clear();
  // Each point keeps the source position heard there under the old state and gets a new
  // destination. From a steady 120 to 60 bpm, a point 1 s into the span is pinned 2 s into the new
  // one.
  for (double p : points) {
    if (p > k_edge_s && p < old.length - k_edge_s)
      wanted.markers.push_back({stretch::src_at(old, p), m(t0 + p) - t0n});
  }
  wanted.length = m(t0 + old.length) - t0n;
  if (args.mode) wanted.mode = static_cast<stretch::Mode>(*args.mode);
  auto report = seam.apply(st, c.id, wanted, src->range);
  if (!report) return skipped(c.id, report.error());
  if (auto live = engine::clip_by_id_mut(st.project, c.id)) {
    model::Clip& lc = **live;
    lc.start = std::max(m(c.start), 0.0);
    if (lc.takes)
      lc.takes->flat_at = c.takes && c.takes->flat_at ? *c.takes->flat_at - lc.offset : -lc.offset;
  }
  // Uses the start and length of the old copy, as the live clip has already been moved.
  if (st.project.automation_follows_clips && !args.all) {
    move_clip_automation(st.project, track_id, c.start, c.length, from, to);
  }
  return std::move(report.value());
}

}  // namespace

std::vector<std::pair<double, double>> bend_anchors(const tempo::TempoMap& old_map,
                                                    const tempo::TempoMap& new_map, double a, double b) {
  // Bends are looked up in beats because beats are the one scale both maps share. If the old map
  // is a steady 120 bpm and the new one runs at 60 up to beat 4 and at 120 after it, a = 0 and b =
  // 4 cover beats 0 to 8, and the bend at beat 4 gives the pair (2, 4).
  const double c = old_map.sec_to_beat(a);
  const double d = old_map.sec_to_beat(a + b);
  std::vector<double> beats;
  old_map.bends(c, d, beats);
  new_map.bends(c, d, beats);
  const double fa = moved(old_map, new_map, a);
  std::vector<std::pair<double, double>> out;
  out.reserve(beats.size());
  for (double beat : beats) {
    const double t = old_map.beat_to_sec(beat);
    out.emplace_back(t - a, moved(old_map, new_map, t) - fa);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  return out;
}

util::Result<Json> retime(engine::EngineState& st, const tempo::RetimeArgs& args) {
  Json reports = Json::array();
  // Ids are collected first because conforming edits the project while the second loop runs;
  // references into the track and clip lists could go stale.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const model::Track& track : st.project.tracks) {
    for (const model::Clip& c : track.clips) {
      if (c.kind == model::ClipKind::audio) pairs.emplace_back(track.id, c.id);
    }
  }
  for (const auto& [track_id, clip_id] : pairs) {
    if (std::find(args.keep.begin(), args.keep.end(), clip_id) != args.keep.end()) continue;
    auto found = engine::clip_by_id_mut(st.project, clip_id);
    if (!found) return util::fail(found.error());
    const model::Clip c = **found;
    // A clip without stretch state has no follow_tempo flag to read, so it is conformed only when
    // `all` is given.
    const bool follows = c.stretch ? (c.stretch->follow_tempo || args.all) : args.all;
    if (!follows) continue;
    // Take groups are conformed first. One that also has flat_at then falls through to
    // conform_plain, so a single clip can add two reports.
    if (c.takes) {
      reports.push_back(conform_takes(st, clip_id, args));
      auto now = engine::clip_by_id_mut(st.project, clip_id);
      if (!now || !(*now)->takes || !(*now)->takes->flat_at) continue;
    }
    if (!c.asset) continue;
    reports.push_back(conform_plain(st, track_id, c, args));
  }
  // Comes after the loop because the conform steps read clip positions as times on the old map.
  tempo::move_to_map(st.project, args);
  return reports;
}

}  // namespace commands::tempo_cmds
