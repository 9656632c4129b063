#pragma once
// The FFmpeg side of the video library: opening files, probing them and decoding their pictures.
// Internal to the library (only its own sources include this header); FFmpeg's types appear
// here as forward declarations only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/result.h"
#include "video/lib/frame.h"
#include "video/lib/video_info.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace video::ffmpeg {

// FFmpeg's text for an error code, or "unknown error" when it has none.
std::string error_text(int code);

// The probe without the check that the file exists.
util::Result<VideoInfo> probe(const std::string& path);

// Decodes the first picture stream of one file. Used by one thread at a time.
class Reader {
 public:
  // Opens the file and starts reading at 0 s. longest_side and the rate and rotation come from
  // the caller's probe.
  static util::Result<std::unique_ptr<Reader>> open(const std::string& path, uint32_t longest_side,
                                                    const VideoInfo& info);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Drops the current decoder and starts a fresh one at `seconds`, one frame early so that the
  // picture shown at `seconds` is among the first delivered. On failure no decoder is active.
  util::Status start(double seconds);

  // The next picture in presentation order; none at the end or when no decoder is active.
  std::optional<Frame> next();

 private:
  Reader() = default;
  void stop();
  bool reopen();
  int seek_to(double seconds);
  bool back_off();
  double picture_time();
  std::optional<Frame> take_frame(double time);

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  std::vector<uint8_t> bgra_;  // one full-size converted picture, reused from frame to frame
  std::string path_;
  int stream_ = -1;
  int64_t first_pts_ = 0;  // the stream's first time stamp, the file's 0 s
  double fps_ = 30.0;
  double start_ = 0.0;      // pictures that end before this time are decoded but not delivered
  double last_time_ = 0.0;  // of the last decoded picture since the start, when have_last_time_
  int back_offs_ = 0;       // seeks made earlier since the start because one landed too late
  uint32_t longest_side_ = 16;
  uint8_t rotation_ = 0;
  bool moved_ = false;          // packets were read since the file was opened, so a start must seek
  bool input_ended_ = false;    // the decoder has been told that no more packets come
  bool check_landing_ = false;  // a seek was made and its first picture not yet seen
  bool have_last_time_ = false;
};

}  // namespace video::ffmpeg
