#pragma once
// The time mapping of a stretched clip: its warp markers cleaned into a monotonic anchor list,
// and times mapped through it between the source axis (seconds into the used source material)
// and the destination axis (seconds into the stretched material). Everything that places or
// reads a marker maps through here, so the lanes, the commands and the rendered audio agree.
// Pure functions; any thread; they allocate only results.

#include <utility>
#include <vector>

#include "engine/model/stretch.h"

namespace stretch {

// (source seconds, destination seconds)
using Anchor = std::pair<double, double>;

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

}  // namespace stretch
