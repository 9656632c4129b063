#pragma once
// Sequential reader of a video file's pictures, each delivered small, upright and in RGBA.
// A reader belongs to one thread at a time; every call blocks while it decodes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/util/result.h"
#include "video/lib/frame.h"
#include "video/lib/video_info.h"

namespace video {

namespace ffmpeg {
class Reader;
}

class FrameReader {
 public:
  // Probes the file, opens its first picture stream and starts reading at 0 s. Pictures come
  // at most longest_side pixels on their longer side (values below 16 count as 16).
  static util::Result<FrameReader> open(const std::string& path, uint32_t longest_side);

  FrameReader(FrameReader&&) noexcept;
  FrameReader& operator=(FrameReader&&) noexcept;
  ~FrameReader();  // cancels any reading in progress

  // The picture shown at `seconds`: the last one beyond the end, the first one before the start.
  // Abandons the earlier reading position. None when reading cannot restart.
  std::optional<Frame> frame_at(double seconds);

  // (Re)starts reading at `seconds`; the picture shown then is among the first delivered.
  util::Status open_reader(double seconds);

  // The next picture in presentation order; none at the end or when no reading is active.
  std::optional<Frame> next_sample();

  const VideoInfo& info() const { return info_; }
  double fps() const { return info_.fps; }
  uint32_t longest_side() const { return longest_side_; }

 private:
  FrameReader(std::unique_ptr<ffmpeg::Reader> reader, const VideoInfo& info, uint32_t longest_side);

  std::unique_ptr<ffmpeg::Reader> reader_;
  VideoInfo info_;
  uint32_t longest_side_ = 16;
};

}  // namespace video
