#include "engine/media/decode.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "engine/platform/ffmpeg.h"
#include "engine/platform/regular_file.h"

namespace media {
namespace {

using platform::av;

// The demuxers of the audio formats we read. Others are refused: several of FFmpeg's (playlists,
// concatenation lists) would open further files or network addresses named inside the file.
constexpr const char* k_formats = "wav,w64,aiff,caf,mov,matroska,ogg,flac,mp3,aac";

// FFmpeg looks at a 16-bit WAV's samples for a compressed stream stored as if it were PCM
// (AC-3, DTS or MP3 frames), trying every format it knows on the first 32 packets (128 KB):
// about 7 ms a file, far more than reading a short one takes. Such a stream shows within its
// first 16 KB (DTS at its full rate needs more than 8 KB), so a WAV gets that much.
constexpr const char* k_wave_probe_bytes = "16384";

// True when the file begins as FFmpeg's WAV reader recognises one: "RIFF" or "RIFX", then
// "WAVE"; or "RF64", "WAVE" and its "ds64". FFmpeg then settles the format on its first look
// (2 KB) with any probe size, so only the look at the samples is shortened.
bool wave_header(const platform::OpenFile& file) {
  char head[16] = {};
  ssize_t got = -1;
  do {
    got = ::pread(file.fd(), head, sizeof head, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof head)) return false;
  if (std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  if (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0) return true;
  return std::memcmp(head, "RF64", 4) == 0 && std::memcmp(head + 12, "ds64", 4) == 0;
}

std::string av_text(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av().av_strerror(error, text, sizeof text);
  return text;
}

// Where decoded audio goes: told the rate, the channel count (one or two), the source's own
// channel count and the container's idea of the length before the first block, then given
// each block's channels.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void start(double sample_rate, int channels, int source_channels, double expected_frames) = 0;
  virtual void take(const float* first, const float* second, size_t frames) = 0;
};

// Keeps the audio in channels.
class Keep final : public Sink {
 public:
  Keep(Channels& channels, int& source_channels) : channels_(channels), source_channels_(source_channels) {}
  void start(double, int channels, int source_channels, double expected_frames) override {
    channels_.resize(static_cast<size_t>(channels));
    source_channels_ = source_channels;
    // Reserving only claims address space; pages are used as samples arrive. A header that
    // claims an absurd length is capped and, should even that fail, ignored. The length is
    // only a hint: a wrong one costs speed (copies as the channels grow), not results.
    constexpr double k_max_reserve = double(1 << 28);
    if (!(expected_frames > 0)) return;
    const size_t frames = static_cast<size_t>(std::min(expected_frames * 1.01 + 4096, k_max_reserve));
    try {
      for (std::vector<float>& channel : channels_) channel.reserve(frames);
    } catch (const std::bad_alloc&) {
    }
  }
  void take(const float* first, const float* second, size_t frames) override {
    channels_[0].insert(channels_[0].end(), first, first + frames);
    if (channels_.size() > 1) channels_[1].insert(channels_[1].end(), second, second + frames);
  }

 private:
  Channels& channels_;
  int& source_channels_;
};

// Hands the audio on as it comes.
class Pass final : public Sink {
 public:
  explicit Pass(const Blocks& take) : take_(take) {}
  void start(double sample_rate, int channels, int, double) override {
    rate_ = sample_rate;
    stereo_ = channels > 1;
  }
  void take(const float* first, const float* second, size_t frames) override {
    take_(rate_, std::span<const float>(first, frames),
          stereo_ ? std::span<const float>(second, frames) : std::span<const float>());
  }

 private:
  const Blocks& take_;
  double rate_ = 0;
  bool stereo_ = false;
};

// Turns decoded frames of any sample format into float channels, keeping the first two.
class Collector {
 public:
  Collector(Sink& sink, double sample_rate) : sink_(sink), sample_rate_(sample_rate) {}
  ~Collector() { av().av_channel_layout_uninit(&layout_); }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // The container's idea of the length, passed on to the sink.
  void expect_frames(double frames) { expected_frames_ = frames; }
  size_t frames() const { return frames_; }

  // False when the conversion cannot be set up.
  bool add(const AVFrame& frame) {
    const int source_channels = frame.ch_layout.nb_channels;
    if (source_channels <= 0 || frame.nb_samples <= 0) return true;  // nothing to take from it
    if (channels_ == 0) {
      channels_ = std::min(source_channels, 2);
      sink_.start(sample_rate_, channels_, source_channels, expected_frames_);
    }
    if (!converter_for(frame)) return false;
    // Planar float out; the buffer is kept across frames and grows only when one needs more.
    const size_t length = static_cast<size_t>(frame.nb_samples);
    if (buffer_.size() < length * static_cast<size_t>(source_channels)) {
      buffer_.resize(length * static_cast<size_t>(source_channels));
    }
    planes_.resize(static_cast<size_t>(source_channels));
    for (size_t c = 0; c < planes_.size(); ++c) {
      planes_[c] = reinterpret_cast<uint8_t*>(buffer_.data() + c * length);
    }
    const int got = av().swr_convert(swr_.get(), planes_.data(), frame.nb_samples,
                                     const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (got < 0) return false;
    // A stream that narrows part way (mono after stereo) fills both outputs from what it has,
    // so the channels keep one length.
    const float* first = buffer_.data();
    const float* second = buffer_.data() + std::min<size_t>(1, planes_.size() - 1) * length;
    sink_.take(first, second, static_cast<size_t>(got));
    frames_ += static_cast<size_t>(got);
    return true;
  }

 private:
  // Only the sample format changes: the same plain layout of N channels and the same rate on
  // both sides, so nothing is mixed, reordered, resampled or delayed, whatever order the
  // source's channels are in.
  bool converter_for(const AVFrame& frame) {
    const int rate = frame.sample_rate > 0 ? frame.sample_rate : 44100;
    if (swr_ && frame.format == format_ && rate == rate_ &&
        frame.ch_layout.nb_channels == layout_.nb_channels) {
      return true;
    }
    swr_.reset();
    av().av_channel_layout_uninit(&layout_);
    av().av_channel_layout_default(&layout_, frame.ch_layout.nb_channels);
    format_ = frame.format;
    rate_ = rate;
    SwrContext* swr = nullptr;
    if (av().swr_alloc_set_opts2(&swr, &layout_, AV_SAMPLE_FMT_FLTP, rate_, &layout_,
                                 static_cast<AVSampleFormat>(format_), rate_, 0, nullptr) < 0) {
      return false;
    }
    swr_.reset(swr);
    if (av().swr_init(swr) < 0) {
      swr_.reset();
      return false;
    }
    return true;
  }

  Sink& sink_;
  double sample_rate_;
  int channels_ = 0;
  size_t frames_ = 0;
  std::vector<float> buffer_;
  std::vector<uint8_t*> planes_;
  platform::AvPtr<SwrContext> swr_;
  AVChannelLayout layout_{};
  int format_ = -1;
  int rate_ = 0;
  double expected_frames_ = 0;
};

// Problems come back as values; FFmpeg's own remarks about damaged files would only clutter
// the program's standard error.
void quiet_ffmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av().av_log_set_level(AV_LOG_QUIET); });
}

// Reads the open file with FFmpeg into the sink and returns its rate; `probe_bytes` (null:
// FFmpeg's own) caps how much it looks at. Nothing reaches the sink before the decoding has
// started, so a failure leaves it untouched.
util::Result<double> decode_stream(const platform::OpenFile& file, const char* probe_bytes, Sink& sink) {
  // FFmpeg opens the descriptor's own file again through its name under /proc (elsewhere
  // /dev/fd, which shares the descriptor's offset: hence the rewind), never the path, which
  // may name something else by now.
  (void)::lseek(file.fd(), 0, SEEK_SET);
#ifdef __linux__
  const std::string url = "file:/proc/self/fd/" + std::to_string(file.fd());
#else
  const std::string url = "file:/dev/fd/" + std::to_string(file.fd());
#endif
  AVDictionary* options = nullptr;
  av().av_dict_set(&options, "protocol_whitelist", "file", 0);
  av().av_dict_set(&options, "format_whitelist", k_formats, 0);
  if (probe_bytes != nullptr) av().av_dict_set(&options, "probesize", probe_bytes, 0);
  AVFormatContext* raw_format = nullptr;
  int rc = av().avformat_open_input(&raw_format, url.c_str(), nullptr, &options);
  av().av_dict_free(&options);
  if (rc < 0) return util::fail("unsupported audio file: " + av_text(rc));
  platform::AvPtr<AVFormatContext> format(raw_format);
  // Fills in stream parameters some containers leave to the first packets; a failure leaves
  // them as the header gave them.
  av().avformat_find_stream_info(format.get(), nullptr);

  // The first audio track we can decode, else the first audio track at all.
  AVStream* stream = nullptr;
  const AVCodec* codec = nullptr;
  for (unsigned i = 0; i < format->nb_streams && codec == nullptr; ++i) {
    AVStream* s = format->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (stream == nullptr) stream = s;
    if (const AVCodec* c = av().avcodec_find_decoder(s->codecpar->codec_id)) {
      stream = s;
      codec = c;
    }
  }
  if (stream == nullptr) return util::fail("no audio track in file");
  if (codec == nullptr) return util::fail("no decoder: " + av_text(AVERROR_DECODER_NOT_FOUND));
  // The demuxer need not hand out the packets of other tracks (a film's picture).
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (format->streams[i] != stream) format->streams[i]->discard = AVDISCARD_ALL;
  }

  platform::AvPtr<AVCodecContext> decoder(av().avcodec_alloc_context3(codec));
  if (!decoder) return util::fail("no decoder: " + av_text(AVERROR(ENOMEM)));
  rc = av().avcodec_parameters_to_context(decoder.get(), stream->codecpar);
  if (rc >= 0) rc = av().avcodec_open2(decoder.get(), codec, nullptr);
  if (rc < 0) return util::fail("no decoder: " + av_text(rc));

  // A header may claim any rate; one far outside what audio uses would make resampling to
  // the engine rate run for minutes and fill memory from a file of a few bytes.
  if (const int claimed = stream->codecpar->sample_rate;
      claimed != 0 && (claimed < 1000 || claimed > 768000)) {
    return util::fail("unsupported audio file: sample rate " + std::to_string(claimed) +
                      " Hz is outside 1000 to 768000 Hz");
  }
  const double sample_rate = stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : 44100.0;
  Collector collector(sink, sample_rate);
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    collector.expect_frames(double(stream->duration) * av_q2d(stream->time_base) * sample_rate);
  } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    collector.expect_frames(double(format->duration) / AV_TIME_BASE * sample_rate);
  }
  platform::AvPtr<AVPacket> packet(av().av_packet_alloc());
  platform::AvPtr<AVFrame> frame(av().av_frame_alloc());
  if (!packet || !frame) throw std::bad_alloc();

  // Takes every frame the decoder has ready; false when the decoder has failed for good.
  auto drain = [&]() {
    for (;;) {
      int got = av().avcodec_receive_frame(decoder.get(), frame.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got == AVERROR_INVALIDDATA) continue;  // a corrupt packet: skip it
      if (got < 0) return false;
      bool kept = collector.add(*frame);
      av().av_frame_unref(frame.get());
      if (!kept) return false;
    }
  };

  bool decoding = true;
  // End of stream and read errors alike end the reading; the audio so far is kept.
  while (decoding && av().av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == stream->index) {
      int sent = av().avcodec_send_packet(decoder.get(), packet.get());
      if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) decoding = false;
      if (decoding) decoding = drain();
    }
    av().av_packet_unref(packet.get());
  }
  // The decoder may still hold the last frames (delayed or threaded codecs).
  if (decoding && av().avcodec_send_packet(decoder.get(), nullptr) >= 0) drain();

  if (collector.frames() == 0) return util::fail("file decoded to zero samples");
  return sample_rate;
}

util::Result<double> decode_file(const std::filesystem::path& path, Probe probe, Sink& sink) {
  // Opened once, first, for the system's own reason when the file cannot be read, and so that
  // a FIFO or a device never holds the reading thread: every read after goes by the
  // descriptor, so nothing swapped in for the path later is read.
  util::Result<platform::OpenFile> file = platform::open_regular_file(path);
  if (!file) return util::fail("cannot open " + path.string() + ": " + file.error());
  if (util::Status opened = platform::open_av(); !opened.ok()) {
    return util::fail("unsupported audio file: " + opened.error());
  }
  quiet_ffmpeg();
  if (probe == Probe::by_header && wave_header(*file)) {
    util::Result<double> quick = decode_stream(*file, k_wave_probe_bytes, sink);
    if (quick.ok()) return quick;
    // A header that lies: read as any other file, so the answer is the one that gives.
  }
  return decode_stream(*file, nullptr, sink);
}

util::Error out_of_memory(const std::filesystem::path& path) {
  return util::fail("cannot open " + path.string() + ": " + std::system_category().message(ENOMEM));
}

}  // namespace

util::Result<Decoded> decode(const std::filesystem::path& path, Probe probe) {
  try {
    Decoded result;
    Keep keep(result.channels, result.source_channels);
    util::Result<double> rate = decode_file(path, probe, keep);
    if (!rate) return util::fail(rate.error());
    result.sample_rate = *rate;
    return result;
  } catch (const std::bad_alloc&) {
    return out_of_memory(path);
  }
}

util::Result<double> decode_blocks(const std::filesystem::path& path, const Blocks& take, Probe probe) {
  try {
    Pass pass(take);
    return decode_file(path, probe, pass);
  } catch (const std::bad_alloc&) {
    return out_of_memory(path);
  }
}

}  // namespace media
