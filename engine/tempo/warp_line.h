#pragma once
// The line a stretched clip's warp markers draw between its source audio and its stretched
// time: seconds into the source (from source_offset) against seconds from the stretched
// material's origin. Without markers the whole stretch is one straight line from (0, 0) to
// (source_length, length); markers are joined by straight lines and the ends carry on.

#include "engine/model/stretch.h"

namespace tempo {

// Source seconds of a stretched-time position.
double src_at(const stretch::StretchState& state, double dst);
// Stretched-time position of a source second.
double dst_at(const stretch::StretchState& state, double src);

}  // namespace tempo
