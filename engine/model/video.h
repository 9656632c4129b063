#pragma once
// The project's video for work to picture, with its hit points.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model {

// A hit point: a named moment of the picture that music lines up with.
struct Hit {
  std::string id;
  std::string name;
  double time = 0.0;  // seconds from the video's first frame

  bool operator==(const Hit&) const = default;
};

struct Video {
  std::string path;
  std::string name;
  double start = 0.0;  // timeline seconds of the first frame
  double fps = 0.0;
  double duration = 0.0;
  std::uint32_t width = 0;  // as shown, after rotation
  std::uint32_t height = 0;
  double tc_start = 0.0;  // first-frame timecode in seconds; 0 none
  bool drop_frame = false;
  std::optional<std::string> audio_track;
  std::optional<std::string> audio_clip;
  std::vector<Hit> hits;  // ordered by time

  bool operator==(const Video&) const = default;
};

}  // namespace model
