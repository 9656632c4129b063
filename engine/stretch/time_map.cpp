/*
 * Builds the sample-domain time map from anchors in seconds, answers position lookups in both
 * directions over its points, and turns engine names into modes.
 */
#include "engine/stretch/time_map.h"

#include <algorithm>
#include <cmath>

#include "engine/util/unicode.h"

namespace stretch {

// std::round ignores the current rounding mode, unlike std::rint, so 2.5 gives 3 and not 2.
double round_half_away(double v) { return std::round(v); }

util::Result<Mode> parse_mode(std::string_view text) {
  const std::string t = util::unicode_lower(text);
  if (t == "auto") return Mode::auto_;
  if (t == "poly" || t == "mix" || t == "complex" || t == "polyphonic") return Mode::poly;
  if (t == "rhythmic" || t == "beats" || t == "drums" || t == "percussive") return Mode::rhythmic;
  if (t == "mono" || t == "solo" || t == "vocal" || t == "voice" || t == "monophonic") return Mode::mono;
  return util::fail("unknown stretch mode '" + t + "' — use auto, poly, rhythmic or mono");
}

TimeMap TimeMap::from_anchors(const std::vector<Anchor>& anchors, double source_frames,
                              double destination_frames, double sample_rate) {
  TimeMap map;
  const std::pair<double, double> ends{source_frames, destination_frames};
  if (anchors.size() < 2) {
    map.points = {{0.0, 0.0}, ends};
    return map;
  }
  std::vector<std::pair<double, double>> pts;
  pts.reserve(anchors.size());
  for (const auto& [s, d] : anchors)
    pts.emplace_back(round_half_away(s * sample_rate), round_half_away(d * sample_rate));
  pts.front() = {0.0, 0.0};
  pts.back() = ends;
  map.points.reserve(pts.size());
  for (const auto& p : pts) {
    // A point that fails to advance in both coordinates is dropped, as when two anchors round to
    // the same sample.
    if (map.points.empty() || (p.first > map.points.back().first && p.second > map.points.back().second)) {
      map.points.push_back(p);
    }
  }
  if (map.points.size() < 2) {
    map.points = {{0.0, 0.0}, ends};
  } else {
    // The end point itself may have been dropped above. With ends (48000, 96000) and a kept
    // (48000, 95000), the last pair is skipped and this line moves the kept one to the true end.
    map.points.back() = ends;
  }
  return map;
}

double TimeMap::dst_at(double src) const { return map_time(points, false, src); }

double TimeMap::src_at(double dst) const { return map_time(points, true, dst); }

}  // namespace stretch
