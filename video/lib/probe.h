#pragma once
// Recognising video files by name and probing them for rate, length, size, orientation and sound.
// Failures are owned English texts that start in lower case and name the file or the step.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/util/result.h"
#include "video/lib/video_info.h"

namespace video {

// True when the final path component's extension is mp4, mov, m4v, mpg or qt in any case.
// A name that starts with its only "." (a hidden name) has no extension.
bool is_video(std::string_view path);

// Any thread; blocks while the file is read.
util::Result<VideoInfo> probe(const std::string& path);

// A file's nominal rate as the project stores it: the nearest standard rate when one lies within
// 0.01 (so 29.969 becomes exactly 30000/1001), 30 when the file gives no usable rate.
double snap_frame_rate(float nominal_rate);

// Clockwise quarter turns that show a picture upright, from the a, b and c entries of the track's
// display transform (x' = a x + c y, y' = b x + d y).
uint8_t rotation_from_transform(double a, double b, double c);

}  // namespace video
