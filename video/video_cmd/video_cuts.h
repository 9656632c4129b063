#pragma once
// Finding the picture cuts of a video file, for hit points on every shot change.

#include <string>
#include <vector>

#include "engine/util/result.h"

namespace video {
struct Frame;
}

namespace video {

// How much `current` differs from `previous`: the mean absolute difference of the colour bytes
// over at most 8192 evenly spaced pixels, divided by 255 (0 for identical frames); 1 when the
// sizes differ or `previous` has no pixels.
double frame_difference(const video::Frame& previous, const video::Frame& current);

// Decodes the whole file as small pictures and returns the cut times in seconds on the video's
// own clock, ascending; errors of opening or starting to read the file come back unchanged.
// Slow: callers hold no lock while it runs. Any thread.
util::Result<std::vector<double>> video_cuts(const std::string& path, double sensitivity);

}  // namespace video
