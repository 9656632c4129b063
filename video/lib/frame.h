#pragma once
// One decoded picture, small and upright. Shared read-only once made.

#include <cstdint>
#include <vector>

namespace video {

struct Frame {
  std::vector<uint8_t> pixels;  // width x height x 4 bytes, rows top to bottom, R G B A with A = 255
  uint32_t width = 0;           // after scaling and turning
  uint32_t height = 0;
  double time = 0.0;  // presentation time in the file, seconds
};

}  // namespace video
