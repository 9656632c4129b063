#pragma once
// Deciding which frames start a new shot, from how much each frame differs from the one before.

#include <span>
#include <utility>
#include <vector>

namespace video {

// pairs: (time in seconds of the later frame, difference 0 to 1), one per consecutive frame pair
// in presentation order. sensitivity 0 to 1 (clamped): higher finds more and subtler cuts.
// A frame is a cut when its difference passes an absolute threshold and stands out against the
// median of the frames within about half a second around it; a cut closer than 0.5 s to the
// previous one is dropped. Returns the cut times snapped to the frame grid, ascending.
std::vector<double> cuts_from_differences(std::span<const std::pair<double, double>> pairs, double fps,
                                          double sensitivity);

}  // namespace video
