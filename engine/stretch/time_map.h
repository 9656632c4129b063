#pragma once
// The stretch state's time mapping: warp markers cleaned into a monotonic anchor list, and
// times mapped through it between the source axis (seconds into the used source material)
// and the destination axis (seconds into the stretched material). Also the same map in
// samples, as the engines use it. Pure functions; any thread; they allocate only results.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/stretch.h"
#include "engine/util/result.h"

namespace stretch {

// (source seconds, destination seconds)
using Anchor = std::pair<double, double>;

// Engine names and their synonyms, compared after lowering (not trimmed); the error is the
// user's text.
util::Result<Mode> parse_mode(std::string_view text);

// Begins with (0, 0), ends with (source_length, length); the markers that fit strictly
// inside both axes, sorted by source time, each at least 2 ms after the one before on both
// axes and keeping every segment's ratio (and the rest's) within 0.25 … 4.
std::vector<Anchor> clean_anchors(const std::vector<WarpMarker>& markers, double source_length,
                                  double length);

// Piecewise-linear mapping through the anchors, extrapolating the first and last segments;
// `inverse` maps destination to source. Fewer than two anchors: the time itself.
double map_time(const std::vector<Anchor>& anchors, bool inverse, double t);

// The state's own map (anchors rebuilt on every call).
double dst_at(const StretchState& state, double src);
double src_at(const StretchState& state, double dst);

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
