/*
 * Finds, moves, pins and reports warp markers for the warp commands, and detects the attacks they
 * snap and pin to. A request passes through select_marker and destination, then optionally
 * pin_if_asked, and ends in move_marker or place_markers. These change only the StretchState they
 * are given; applying it is left to the caller. Limits are worked out in destination seconds by
 * marker_range, while targets arrive in timeline seconds. The functions count on markers sorted by
 * src, so that the entries before and after an index are its neighbours.
 */
#include "engine/commands/warp_markers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/transients.h"
#include "engine/automation/time_language.h"
#include "engine/catalog/args.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/grid.h"
#include "engine/commands/stretch_road.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/stretch/time_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"

namespace stretch::markers {

namespace s = commands::support;
using commands::Json;

namespace {

// A pin keeps this far from the marker it protects, and from the window's edges.
constexpr double k_pin_gap_s = 0.010;
// Also widens the search for a marker that already sits on the transient about to be pinned.
constexpr double k_edge_s = 0.005;
// Segment limits of a marker move: inside the anchors' own 0.25 … 4 so a move that passes
// here is never dropped by clean_anchors.
constexpr double k_min_ratio = 0.255;
constexpr double k_max_ratio = 3.92;
// Least destination length of a segment, for spans where the ratio alone would allow less: 5 ms of
// source at 0.255 would give 1.275 ms, so 2.5 ms applies.
constexpr double k_min_len_s = 0.0025;
// How far beyond its limits a target may lie, or how far short a marker may stop, and still count
// as reached.
constexpr double k_tolerance_s = 0.0005;

void sort_by_src(std::vector<WarpMarker>& markers) {
  std::stable_sort(markers.begin(), markers.end(),
                   [](const WarpMarker& a, const WarpMarker& b) { return a.src < b.src; });
}

// Timeline time of destination time `d`, with dst_at(w0) standing for the view offset.
double timeline_of(const model::Clip& clip, const StretchState& state, Window window, double d) {
  return d + clip.start - dst_at(state, window.first);
}

}  // namespace

// Tries the index, then src, then time. An index that is whole but too high fails at once, while
// one that is not a whole number falls through to the other two.
util::Result<std::size_t> select_marker(const model::Clip& clip, const StretchState& state,
                                        const Json& args) {
  const std::size_t count = state.markers.size();
  if (const Json* m = commands::arg_member(args, "marker")) {
    if (auto n = s::whole(*m)) {
      if (*n < count) return static_cast<std::size_t>(*n);
      return util::fail(fmt::format("this clip has {} warp markers (0–{}); see clip_warp_get", count,
                                    count > 0 ? count - 1 : 0));
    }
  }
  // The limit is inclusive, and of two equally near markers the one with the lower index wins.
  auto nearest = [&](auto position, double d, double within) -> std::optional<std::size_t> {
    std::optional<std::size_t> best;
    double best_gap = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const double gap = std::abs(position(state.markers[i]) - d);
      if (gap <= within && (!best || gap < best_gap)) {
        best = i;
        best_gap = gap;
      }
    }
    return best;
  };
  if (auto d = commands::arg_f64(args, "src")) {
    // The tiny addition lets a gap of exactly 5 ms pass despite floating-point rounding.
    if (auto i = nearest([](const WarpMarker& m) { return m.src; }, *d, 0.005 + 1e-12)) return *i;
    return util::fail(fmt::format("no warp marker at source time {:.4f} s (see clip_warp_get)", *d));
  }
  if (auto d = commands::arg_f64(args, "time")) {
    const double v = clip.offset - stretch::cmds::view_base(state);
    auto when = [&](const WarpMarker& m) { return clip.start + m.dst - v; };
    if (auto i = nearest(when, *d, 0.03 + 1e-12)) return *i;
    return util::fail(fmt::format("no warp marker within 30 ms of {:.3f} s (see clip_warp_get)", *d));
  }
  return util::fail("say which marker: marker (index), src or time");
}

// Has three outcomes: an error, an empty optional when no destination is given, or a timeline
// time. A `to` of the wrong type is an error, but a to_beat that is not a number lets nudge_ms be
// tried.
util::Result<std::optional<double>> destination(const model::Project& project, const Json& args,
                                                double current) {
  const tempo::TempoMap map = tempo::map_of(project);
  std::optional<double> t;
  if (const Json* to = commands::arg_member(args, "to")) {
    if (to->is_number()) {
      t = to->get<double>();
    } else if (to->is_string()) {
      auto parsed = automation::parse_time(project, to->get_ref<const std::string&>());
      if (!parsed) return util::fail(parsed.error());
      t = *parsed;
    } else {
      return util::fail("to must be seconds or bars as text");
    }
  } else if (const Json* b = commands::arg_member(args, "to_beat"); b && b->is_number()) {
    const double beat = b->get<double>();
    // NaN is tested for separately because std::max(NaN, 0.0) returns NaN. Beats before the song
    // start become 0.
    t = map.beat_to_sec(std::isnan(beat) ? 0.0 : std::max(beat, 0.0));
  } else if (auto nudge = commands::arg_f64(args, "nudge_ms")) {
    t = current + *nudge / 1000.0;
  }
  if (!t) return std::optional<double>();
  if (auto snap = commands::arg_str(args, "snap");
      snap && *snap != "off" && *snap != "none" && *snap != "transient") {
    auto unit = commands::unit_beats(*snap);
    if (!unit) return util::fail(unit.error());
    // Bar lengths can differ, so the bar lines either side are read from the tempo map. With lines
    // at 4.0 and 6.0 s, 5.0 goes back to 4.0 and 5.1 on to 6.0. A negative time is looked up as 0.
    if (unit->bar) {
      const tempo::BarPos p = map.bar_beat_at_sec(std::max(*t, 0.0));
      const double a = map.bar_to_sec(p.bar);
      const double b = map.bar_to_sec(p.bar + 1);
      t = *t - a <= b - *t ? a : b;
    } else {
      t = map.snap_sec(*t, unit->beats);
    }
  }
  return t;
}

// Pins the nearest usable transient on each side of src at the place it plays now, so the sound
// does not change yet. With src 2.0 and transients at 1.7, 1.995 and 2.4, the pins go to 1.7 and
// 2.4; 1.995 is within 10 ms of src.
std::size_t pin_around(StretchState& state, const std::vector<double>& transients, double w0, double w1,
                       double src) {
  // The copy keeps the left pin from influencing the right one, in both the check and the
  // position.
  const StretchState before = state;
  std::optional<double> left;
  std::optional<double> right;
  for (double t : transients) {
    if (w0 + k_edge_s < t && t < src - k_pin_gap_s && (!left || t > *left)) left = t;
    if (src + k_pin_gap_s < t && t < w1 - k_edge_s && (!right || t < *right)) right = t;
  }
  std::size_t added = 0;
  auto fixed = [&](double lo, double hi) {
    return std::any_of(before.markers.begin(), before.markers.end(),
                       [&](const WarpMarker& m) { return m.src > lo && m.src < hi; });
  };
  // A marker already between the transient and src shields that side, so no pin is added.
  if (left && !fixed(*left - k_edge_s, src - 0.002)) {
    state.markers.push_back({*left, dst_at(before, *left)});
    ++added;
  }
  if (right && !fixed(src + 0.002, *right + k_edge_s)) {
    state.markers.push_back({*right, dst_at(before, *right)});
    ++added;
  }
  sort_by_src(state.markers);
  return added;
}

// Returns where marker i is after pinning, since a pin on its left moves it up by one. Without
// pin=true the index comes back unchanged.
util::Result<std::size_t> pin_if_asked(const engine::EngineState& locked, const Json& args,
                                       StretchState& state, Window window, std::size_t i) {
  if (commands::arg_bool(args, "pin") != std::optional<bool>(true) || i >= state.markers.size()) return i;
  const double c = state.markers[i].src;
  auto found = stretch::cmds::source_transients(locked, state, 1.0f);
  if (!found) return util::fail(found.error());
  pin_around(state, *found, window.first, window.second, c);
  for (std::size_t k = 0; k < state.markers.size(); ++k) {
    if (state.markers[k].src == c) return k;
  }
  return i;
}

// The destination range marker i may take while its neighbours stay put, or none if there is no
// such marker.
std::optional<std::pair<double, double>> marker_range(const StretchState& state, std::size_t i) {
  std::vector<Anchor> anchors = clean_anchors(state.markers, state.source_length, state.length);
  // If clean_anchors dropped a marker, indexes would no longer match, so the anchors are built
  // from the raw list. Either way marker i is anchors[i + 1].
  if (anchors.size() != state.markers.size() + 2) {
    anchors.clear();
    anchors.emplace_back(0.0, 0.0);
    for (const WarpMarker& m : state.markers) anchors.emplace_back(m.src, m.dst);
    anchors.emplace_back(state.source_length, state.length);
  }
  if (i + 2 >= anchors.size()) return std::nullopt;
  const Anchor& p = anchors[i];
  const Anchor& m = anchors[i + 1];
  const Anchor& n = anchors[i + 2];
  const double ls = std::max(m.first - p.first, 0.0);
  const double rs = std::max(n.first - m.first, 0.0);
  // Each side sets a shortest and a longest segment. With neighbours at 1.0 and 3.0 in both source
  // and destination and the marker at source 2.0, lo is 1.255 and hi 2.745.
  const double lo = std::max(p.second + std::max(k_min_ratio * ls, k_min_len_s), n.second - k_max_ratio * rs);
  // The outer max keeps hi from falling below lo, which std::clamp requires; where there is no
  // room the range shrinks to lo.
  const double hi =
      std::max(std::min(p.second + k_max_ratio * ls, n.second - std::max(k_min_ratio * rs, k_min_len_s)), lo);
  return std::make_pair(lo, hi);
}

// Refuses a target outside the range, naming the range in timeline seconds. The second failure
// comes after the state has been changed, so a caller must not apply it then.
util::Status move_marker(const model::Clip& clip, StretchState& state, Window window, std::size_t i,
                         double target) {
  const auto range = marker_range(state, i);
  if (!range) return util::fail("no such marker");
  const double shift = clip.start - dst_at(state, window.first);
  const double g = range->first + shift;
  const double h = range->second + shift;
  if (target < g - k_tolerance_s || target > h + k_tolerance_s) {
    return util::fail(fmt::format(
        "marker {} can move between {:.3f} s and {:.3f} s: further would cross a neighbouring marker or "
        "stretch the audio beside it past 4× / under 0.25×",
        i, g, h));
  }
  const double miss = place_markers(clip, state, window, {{i, std::clamp(target, g, h)}});
  if (miss > k_tolerance_s) {
    return util::fail(
        fmt::format("marker {} could not reach {:.3f} s (it stops {:.1f} ms short against a neighbour)", i,
                    target, miss * 1000.0));
  }
  return {};
}

// Repeats because every move changes the limits of the others and can shift dst_at(window.first),
// on which the conversion rests. Take markers at 1.0 and 1.2, both going 0.3 s later: the first is
// stopped by the second in pass one and gets there in pass two.
double place_markers(const model::Clip& clip, StretchState& state, Window window,
                     const std::vector<std::pair<std::size_t, double>>& moves) {
  if (moves.empty()) return 0.0;
  double miss = 0.0;
  for (int iteration = 0; iteration < 24; ++iteration) {
    for (const auto& [i, t] : moves) {
      // Unknown indexes are skipped and do not count towards the miss.
      if (i >= state.markers.size()) continue;
      const double desired = t - clip.start + dst_at(state, window.first);
      const auto range = marker_range(state, i);
      const auto [lo, hi] = range ? *range : std::make_pair(desired, desired);
      state.markers[i].dst = std::clamp(desired, lo, hi);
    }
    // Measured afresh after the whole pass, with the shift that now holds.
    miss = 0.0;
    const double shift = clip.start - dst_at(state, window.first);
    for (const auto& [i, t] : moves) {
      if (i >= state.markers.size()) continue;
      miss = std::max(miss, std::abs(state.markers[i].dst + shift - t));
    }
    if (miss < 1e-7) break;
  }
  return miss;
}

// An index past the end throws, through at().
Json marker_json(const model::Clip& clip, const StretchState& state, Window window, std::size_t i) {
  const WarpMarker& m = state.markers.at(i);
  return Json{{"index", i},
              {"source", util::rounded(m.src, 4)},
              {"time", util::rounded(timeline_of(clip, state, window, m.dst), 4)}};
}

// Reads the clip from the engine state, so call it after apply_stretch to see the new markers. A
// clip or source that cannot be read gives an empty list, not an error.
Json markers_json(const engine::EngineState& locked, std::string_view clip_id) {
  Json out = Json::array();
  auto clip = engine::clip_by_id(locked.project, clip_id);
  if (!clip) return out;
  auto source = stretch::cmds::stretch_source(locked, **clip);
  if (!source) return out;
  const StretchState& st = source->state;
  const double v = (*clip)->offset - stretch::cmds::view_base(st);
  for (std::size_t i = 0; i < st.markers.size(); ++i) {
    out.push_back(Json{{"index", i},
                       {"source", util::rounded(st.markers[i].src, 4)},
                       {"time", util::rounded(st.markers[i].dst + (*clip)->start - v, 4)}});
  }
  return out;
}

// Reaches 60 ms either way and prefers the earlier entry on a tie. For src 2.00, a transient at
// 2.03 beats one at 1.95, and one at 1.90 alone gives none.
std::optional<double> nearest_transient(const std::vector<double>& transients, double src) {
  std::optional<double> best;
  for (double t : transients) {
    const double gap = std::abs(t - src);
    if (gap <= 0.06 + 1e-12 && (!best || gap < std::abs(*best - src))) best = t;
  }
  return best;
}

}  // namespace stretch::markers

namespace stretch::cmds {

namespace s = commands::support;
using commands::Json;

// The default of 1 matches what snapping, pinning and quantizing use, so a plain listing shows the
// same attacks they choose from.
float sensitivity_arg(const Json& args) {
  return static_cast<float>(s::clamp(commands::arg_f64(args, "sensitivity").value_or(1.0), 0.3, 3.0));
}

// Returns seconds on the same axis as a marker's src. Empty audio gives an empty list, while audio
// that cannot be fetched is an error.
util::Result<std::vector<double>> source_transients(const engine::EngineState& locked, const StretchState& st,
                                                    float sensitivity) {
  auto material = clip_source_audio(locked, st);
  if (!material) return util::fail(material.error());
  std::vector<double> out;
  if (material->empty() || material->front().empty()) return out;
  const std::vector<float> mono = mono_of(*material);
  for (std::uint64_t i :
       analysis::onset::transients(mono, static_cast<float>(locked.sample_rate), sensitivity)) {
    // Sample index to seconds: 66150 at 44100 Hz is 1.5 s.
    out.push_back(static_cast<double>(i) / locked.sample_rate);
  }
  return out;
}

}  // namespace stretch::cmds
