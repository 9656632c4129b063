#pragma once
// What probing a video file tells: enough to place it on the timeline and to read its pictures.

#include <cstdint>

namespace video {

struct VideoInfo {
  double fps = 0.0;       // frames per second, snapped to a standard rate where one is near
  double duration = 0.0;  // seconds
  uint32_t width = 0;     // as shown, after turning upright
  uint32_t height = 0;
  uint8_t rotation = 0;  // clockwise quarter turns, 0 to 3, that show the stored picture upright
  bool has_audio = false;
};

}  // namespace video
