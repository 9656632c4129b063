#pragma once
// SMPTE timecode of frame counts both ways, and where a video sits on the timeline. Pure
// arithmetic: no state, nothing allocated but the result text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace video::timecode {

// Whole frames a second that a timecode counts at `fps`: rounded, at least 1 (so 29.97 counts
// 30 and a rate of 0, below 0 or not a number counts 1).
std::uint32_t nominal_rate(double fps);

// True at 29.97 and 59.94, where drop-frame counting exists.
bool is_drop_frame_rate(double fps);

// "HH:MM:SS:FF" of `frames` counted from 00:00:00:00 at `fps`; negative counts get a leading
// "-" and hours do not wrap. With `drop_frame` at a drop-frame rate the first frame labels of
// every minute except each tenth are skipped so the text follows the wall clock, and ";"
// stands before the frames; at any other rate the request is ignored.
std::string frames_to_tc(std::int64_t frames, bool drop_frame, double fps);

// The frame count of a timecode text at `fps`: one to four fields split at ':', ';' or '.',
// read from the right as frames, seconds, minutes, hours; a ';' anywhere reads drop-frame
// labels at a drop-frame rate. None when the text is not a timecode at that rate.
std::optional<std::int64_t> tc_to_frames(std::string_view text, double fps);

// A frame rate for messages: rounded to the millisecond, without trailing zeros ("25",
// "29.97"); a rate that is not a number reads "0".
std::string fps_text(double fps);

// A video's place on the timeline and its timecode settings, copied from the project's record.
struct Placement {
  double start = 0.0;  // timeline seconds of the first frame
  double fps = 0.0;
  double duration = 0.0;  // seconds
  double tc_start = 0.0;  // the first frame's timecode as a time
  bool drop_frame = false;

  // The timecode shown at timeline time `t`.
  std::string timecode(double t) const;
  // The timeline time of a timecode text; none when it is not a timecode at this rate. Times
  // before the first frame are given as they are.
  std::optional<double> timeline_of_tc(std::string_view text) const;
  // The first frame's timecode as a frame count.
  std::int64_t first_frame() const;
};

}  // namespace video::timecode
