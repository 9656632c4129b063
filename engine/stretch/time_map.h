#pragma once
// The stretch state's time mapping in samples, as the engines use it, and the names of the
// stretch engines. The mapping in seconds lives with the record (engine/model/warp_map.h).
// Pure functions; any thread; they allocate only results.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/stretch.h"
#include "engine/model/warp_map.h"
#include "engine/util/result.h"

namespace stretch {

// Engine names and their synonyms, compared after lowering (not trimmed); the error is the
// user's text.
util::Result<Mode> parse_mode(std::string_view text);

// The map in samples: whole-number points strictly increasing in both coordinates, from
// (0, 0) to (source frames, destination frames).
struct TimeMap {
  std::vector<std::pair<double, double>> points;

  static TimeMap from_anchors(const std::vector<Anchor>& anchors, double source_frames,
                              double destination_frames, double sample_rate);
  double dst_at(double src) const;
  double src_at(double dst) const;
};

// Halves away from zero, as every stretch length and position in samples is rounded.
double round_half_away(double v);

}  // namespace stretch
