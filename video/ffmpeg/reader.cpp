#include "video/ffmpeg/reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/platform/ffmpeg.h"
#include "engine/platform/regular_file.h"
#include "video/lib/convert.h"
#include "video/lib/probe.h"

namespace video::ffmpeg {

using platform::av;

namespace {

constexpr const char* k_unreadable = "the video could not be read (unsupported format?)";
constexpr const char* k_no_picture = "this file has no picture (no video track)";
constexpr const char* k_cannot_start = "cannot start reading the video";
constexpr const char* k_cannot_decode_picture = "the video's picture cannot be decoded";

// Decoding errors that come one after another without a picture between them; past this many
// the stream is taken to have ended rather than spinning on a broken decoder.
constexpr int k_max_decode_failures = 64;

using FormatPtr = platform::AvPtr<AVFormatContext>;

util::Result<FormatPtr> open_file(const std::string& path) {
  // A FIFO or a device would hold the reading thread.
  if (util::Status readable = platform::regular_file(path); !readable.ok())
    return util::fail("cannot open " + path + ": " + readable.error());
  if (util::Status opened = platform::open_av(); !opened.ok())
    return util::fail("the video could not be read: " + opened.error());
  AVFormatContext* raw = nullptr;
  if (av().avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
    return util::fail("cannot open " + path);
  FormatPtr format(raw);
  if (av().avformat_find_stream_info(format.get(), nullptr) < 0) return util::fail(k_unreadable);
  return format;
}

// The first picture stream; cover art that audio files carry as a still image does not count.
int first_picture_stream(const AVFormatContext* format) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

const int32_t* display_matrix(const AVStream* stream) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
  const AVPacketSideData* data = av().av_packet_side_data_get(
      stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
  if (data == nullptr || data->size < 9 * sizeof(int32_t)) return nullptr;
  return reinterpret_cast<const int32_t*>(data->data);
#else
  size_t size = 0;
  const uint8_t* data = av().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (data == nullptr || size < 9 * sizeof(int32_t)) return nullptr;
  return reinterpret_cast<const int32_t*>(data);
#endif
}

uint8_t stream_rotation(const AVStream* stream) {
  const int32_t* matrix = display_matrix(stream);
  if (matrix == nullptr) return 0;
  // 16.16 fixed point, laid out a b u / c d v / x y w.
  constexpr double k_one = 65536.0;
  return rotation_from_transform(matrix[0] / k_one, matrix[1] / k_one, matrix[3] / k_one);
}

double file_duration(const AVFormatContext* format, const AVStream* stream) {
  if (format->duration != AV_NOPTS_VALUE) return static_cast<double>(format->duration) / AV_TIME_BASE;
  if (stream->duration != AV_NOPTS_VALUE)
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  return std::numeric_limits<double>::quiet_NaN();
}

// The nominal rate as a single-precision number, 0 when the file gives none.
float nominal_rate(const AVStream* stream) {
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return 0.0f;
  return static_cast<float>(av_q2d(rate));
}

}  // namespace

std::string error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (code == 0 || av().av_strerror(code, text, sizeof text) < 0 || text[0] == '\0') return "unknown error";
  return text;
}

util::Result<VideoInfo> probe(const std::string& path) {
  auto format = open_file(path);
  if (!format) return util::fail(format.error());
  const int index = first_picture_stream(format->get());
  if (index < 0) return util::fail(k_no_picture);
  const AVStream* stream = (*format)->streams[index];

  VideoInfo info;
  for (unsigned i = 0; i < (*format)->nb_streams; ++i) {
    if ((*format)->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) info.has_audio = true;
  }
  info.duration = file_duration(format->get(), stream);
  info.rotation = stream_rotation(stream);
  info.width = static_cast<uint32_t>(std::max(stream->codecpar->width, 0));
  info.height = static_cast<uint32_t>(std::max(stream->codecpar->height, 0));
  if (info.rotation % 2 == 1) std::swap(info.width, info.height);
  if (!std::isfinite(info.duration) || info.duration <= 0.0 || info.width == 0 || info.height == 0)
    return util::fail(k_unreadable);
  info.fps = snap_frame_rate(nominal_rate(stream));
  return info;
}

util::Result<std::unique_ptr<Reader>> Reader::open(const std::string& path, uint32_t longest_side,
                                                   const VideoInfo& info) {
  auto format = open_file(path);
  if (!format) return util::fail(format.error());
  std::unique_ptr<Reader> reader(new Reader());
  reader->path_ = path;
  reader->format_ = format->release();
  reader->stream_ = first_picture_stream(reader->format_);
  if (reader->stream_ < 0) return util::fail(k_no_picture);

  const AVStream* stream = reader->format_->streams[reader->stream_];
  reader->first_pts_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  reader->fps_ = std::isfinite(info.fps) && info.fps > 0.0 ? info.fps : 30.0;
  reader->longest_side_ = std::max<uint32_t>(longest_side, 1);
  reader->rotation_ = info.rotation;
  reader->frame_ = av().av_frame_alloc();
  reader->packet_ = av().av_packet_alloc();
  if (reader->frame_ == nullptr || reader->packet_ == nullptr) return util::fail(k_cannot_start);

  auto started = reader->start(0.0);
  if (!started) return util::fail(started.error());
  return reader;
}

Reader::~Reader() {
  stop();
  av().sws_freeContext(scaler_);
  av().av_packet_free(&packet_);
  av().av_frame_free(&frame_);
  av().avformat_close_input(&format_);
}

void Reader::stop() {
  av().avcodec_free_context(&codec_);
  input_ended_ = false;
  check_landing_ = false;
  have_last_time_ = false;
  back_offs_ = 0;
}

// Opens the file afresh: the one sure way back to its first picture, whatever the container.
bool Reader::reopen() {
  av().avformat_close_input(&format_);
  auto format = open_file(path_);
  if (!format || first_picture_stream(format->get()) != stream_) return false;
  format_ = format->release();
  moved_ = false;
  return true;
}

// Puts the demuxer at the key frame at or before `seconds`, as far as the container allows.
int Reader::seek_to(double seconds) {
  const AVStream* stream = format_->streams[stream_];
  const int64_t target = first_pts_ + std::llround(seconds / av_q2d(stream->time_base));
  int rc = av().av_seek_frame(format_, stream_, target, AVSEEK_FLAG_BACKWARD);
  // A target before the first key frame: read from the top and let the early pictures pass.
  if (rc < 0) rc = av().av_seek_frame(format_, stream_, first_pts_, AVSEEK_FLAG_BACKWARD);
  moved_ = true;
  return rc;
}

util::Status Reader::start(double seconds) {
  stop();
  if (!std::isfinite(seconds)) seconds = 0.0;
  start_ = std::max(seconds - 1.0 / fps_, 0.0);
  if (format_ == nullptr && !reopen()) return util::fail("cannot open " + path_);

  const AVStream* stream = format_->streams[stream_];
  const AVCodec* decoder = av().avcodec_find_decoder(stream->codecpar->codec_id);
  if (decoder == nullptr) return util::fail(k_cannot_decode_picture);
  codec_ = av().avcodec_alloc_context3(decoder);
  if (codec_ == nullptr) return util::fail(k_cannot_start);
  if (av().avcodec_parameters_to_context(codec_, stream->codecpar) < 0) {
    stop();
    return util::fail(k_cannot_decode_picture);
  }
  codec_->pkt_timebase = stream->time_base;
  codec_->thread_count = 0;  // as many as the decoder finds useful
  // Pictures reduced more than twice average blocks far larger than the deblocking filter's
  // reach, so the filter is skipped for them.
  if (reduction(static_cast<uint32_t>(std::max(codec_->width, 1)),
                static_cast<uint32_t>(std::max(codec_->height, 1)), longest_side_, rotation_) > 2)
    codec_->skip_loop_filter = AVDISCARD_ALL;
  int rc = av().avcodec_open2(codec_, decoder, nullptr);
  if (rc < 0) {
    stop();
    return util::fail("cannot decode the video: " + error_text(rc));
  }

  if (start_ > 0.0) {
    rc = seek_to(start_);
    if (rc < 0) {
      stop();
      return util::fail("cannot decode the video: " + error_text(rc));
    }
    check_landing_ = true;
  } else if (moved_ && !reopen()) {
    stop();
    return util::fail("cannot open " + path_);
  }
  return {};
}

// Some containers (MPEG program streams among them) seek only roughly and can land past the
// target. Seeks again 1, 2, 4, 8 and 16 s earlier, then reads from the top.
bool Reader::back_off() {
  constexpr int k_max_back_offs = 5;
  ++back_offs_;
  av().avcodec_flush_buffers(codec_);
  input_ended_ = false;
  have_last_time_ = false;
  const double earlier = start_ - std::ldexp(1.0, back_offs_ - 1);
  if (earlier > 0.0 && back_offs_ <= k_max_back_offs && seek_to(earlier) >= 0) {
    check_landing_ = true;
    return true;
  }
  check_landing_ = false;
  return reopen();
}

// The picture's time in seconds from the file's start. A picture without a time stamp follows
// the one before it by a frame; none before it gives not-a-number.
double Reader::picture_time() {
  int64_t stamp = frame_->best_effort_timestamp;
  if (stamp == AV_NOPTS_VALUE) stamp = frame_->pts;
  if (stamp != AV_NOPTS_VALUE) {
    const double time =
        static_cast<double>(stamp - first_pts_) * av_q2d(format_->streams[stream_]->time_base);
    if (std::isfinite(time)) {
      last_time_ = time;
      have_last_time_ = true;
      return time;
    }
  }
  if (!have_last_time_) return std::numeric_limits<double>::quiet_NaN();
  last_time_ += 1.0 / fps_;
  return last_time_;
}

std::optional<Frame> Reader::next() {
  if (codec_ == nullptr) return std::nullopt;
  int failures = 0;
  for (;;) {
    int rc = av().avcodec_receive_frame(codec_, frame_);
    if (rc >= 0) {
      const double time = picture_time();
      if (check_landing_ && std::isfinite(time)) {
        check_landing_ = false;
        if (time > start_ + 0.5 / fps_) {
          av().av_frame_unref(frame_);
          if (!back_off()) {
            stop();
            return std::nullopt;
          }
          continue;
        }
      }
      std::optional<Frame> picture = take_frame(time);
      av().av_frame_unref(frame_);
      if (picture) return picture;
      continue;
    }
    if (rc == AVERROR_EOF) {
      // A seek that landed past the last picture.
      if (check_landing_) {
        if (back_off()) continue;
        stop();
      }
      return std::nullopt;
    }
    if (rc != AVERROR(EAGAIN)) {
      // A picture that failed to decode is skipped.
      if (++failures > k_max_decode_failures) return std::nullopt;
      continue;
    }
    if (input_ended_) return std::nullopt;

    rc = av().av_read_frame(format_, packet_);
    moved_ = true;
    if (rc < 0) {
      // The end of the file, or a read error that ends it: drain what the decoder still holds.
      input_ended_ = true;
      av().avcodec_send_packet(codec_, nullptr);
      continue;
    }
    // A packet the decoder refuses is dropped; the pictures after it still come.
    if (packet_->stream_index == stream_) av().avcodec_send_packet(codec_, packet_);
    av().av_packet_unref(packet_);
  }
}

std::optional<Frame> Reader::take_frame(double time) {
  if (!std::isfinite(time)) return std::nullopt;
  // Seeking lands on a key frame; the pictures that end before the start only lead up to it.
  if (time + 1.0 / fps_ <= start_ + 1e-6) return std::nullopt;

  const int width = frame_->width;
  const int height = frame_->height;
  if (width <= 0 || height <= 0) return std::nullopt;
  const auto source_format = static_cast<AVPixelFormat>(frame_->format);
  // A picture reduced more than twice (cut finding's, the thumbnails') is reduced by the
  // scaler while it converts, over the same k x k blocks the converter would average: the
  // full-size picture is never made. Larger pictures are converted whole and reduced after, and
  // so is a picture narrower or lower than one block, which still gives a row or column of
  // pixels rather than none.
  const uint32_t k =
      reduction(static_cast<uint32_t>(width), static_cast<uint32_t>(height), longest_side_, rotation_);
  const bool direct = k > 2 && static_cast<uint32_t>(width) >= k && static_cast<uint32_t>(height) >= k;
  const int used_w = direct ? width / static_cast<int>(k) * static_cast<int>(k) : width;
  const int used_h = direct ? height / static_cast<int>(k) * static_cast<int>(k) : height;
  const int out_w = direct ? width / static_cast<int>(k) : width;
  const int out_h = direct ? height / static_cast<int>(k) : height;
  scaler_ = av().sws_getCachedContext(scaler_, used_w, used_h, source_format, out_w, out_h, AV_PIX_FMT_BGRA,
                                      direct ? SWS_AREA : SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (scaler_ == nullptr) return std::nullopt;
  const AVPixFmtDescriptor* descriptor = av().av_pix_fmt_desc_get(source_format);
  if (descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
    // Follow the picture's own colour matrix and range; the default is limited-range BT.601.
    const int full_range = frame_->color_range == AVCOL_RANGE_JPEG || source_format == AV_PIX_FMT_YUVJ420P ||
                           source_format == AV_PIX_FMT_YUVJ422P || source_format == AV_PIX_FMT_YUVJ444P;
    av().sws_setColorspaceDetails(scaler_, av().sws_getCoefficients(frame_->colorspace), full_range,
                                  av().sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  }

  // The scaler writes whole vector blocks: rows are padded to 64 bytes and the buffer ends with
  // a block to spare, so a narrow picture's last row is not overrun.
  constexpr size_t k_row_align = 64;
  const size_t stride =
      (size_t{static_cast<unsigned>(out_w)} * 4 + k_row_align - 1) / k_row_align * k_row_align;
  bgra_.resize(stride * static_cast<unsigned>(out_h) + k_row_align);
  uint8_t* planes[4] = {bgra_.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {static_cast<int>(stride), 0, 0, 0};
  if (av().sws_scale(scaler_, frame_->data, frame_->linesize, 0, used_h, planes, strides) <= 0)
    return std::nullopt;

  std::optional<Frame> picture = convert_bgra(bgra_, static_cast<uint32_t>(out_w),
                                              static_cast<uint32_t>(out_h), stride, longest_side_, rotation_);
  if (picture) picture->time = time;
  return picture;
}

}  // namespace video::ffmpeg
