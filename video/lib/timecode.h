#pragma once
// SMPTE timecode text of a frame count.

#include <cstdint>
#include <string>

namespace tembrix_video::timecode {

// "HH:MM:SS:FF" of `frames` counted from 00:00:00:00 at `fps` (rounded to whole frames per
// second, at least 1). With `drop_frame` at 29.97 or 59.94 the frame numbers 0 and 1 (0 to 3)
// of every minute except each tenth are skipped, so the text follows the wall clock. Negative
// counts read as 0; hours wrap at 24.
std::string frames_to_tc(std::int64_t frames, bool drop_frame, double fps);

}  // namespace tembrix_video::timecode
