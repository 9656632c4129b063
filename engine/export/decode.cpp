/*
 * Decodes the best audio stream of a file to one float vector per channel with FFmpeg. decode_file
 * opens the container and codec, feeds packets to the decoder and drains the frames after each
 * one, and sample_at converts each sample from the decoder's format. FFmpeg's objects sit in
 * unique_ptrs with their own deleters, so an early return releases whatever was opened so far.
 */
#include "engine/export/decode.h"

#include <fmt/format.h>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

namespace export_ {
namespace {

std::string av_text(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// FFmpeg's release functions take the address of the pointer and null it, so each deleter passes
// the address of its own by-value parameter.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Planar formats keep one plane per channel, packed ones interleave all channels in plane 0. In
// stereo, sample 3 of channel 1 is index 3 of plane 1 when planar and index 3 * 2 + 1 = 7 of plane
// 0 when packed.
double sample_at(const AVFrame* frame, AVSampleFormat fmt, int channels, int ch, int i) {
  const bool planar = av_sample_fmt_is_planar(fmt);
  const int index = planar ? i : i * channels + ch;
  const uint8_t* base = frame->extended_data[planar ? ch : 0];
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_U8:
      // Unsigned 8-bit is centred on 128, so 0 becomes -1.0 and 255 about 0.992.
      return (base[index] - 128) / 128.0;
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(base)[index] / 32768.0;
    case AV_SAMPLE_FMT_S32:
      return reinterpret_cast<const int32_t*>(base)[index] / 2147483648.0;
    case AV_SAMPLE_FMT_S64:
      return static_cast<double>(reinterpret_cast<const int64_t*>(base)[index]) / 9223372036854775808.0;
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float*>(base)[index];
    case AV_SAMPLE_FMT_DBL:
      return reinterpret_cast<const double*>(base)[index];
    default:
      // A sample format not handled above reads as silence.
      return 0.0;
  }
}

}  // namespace

util::Result<DecodedAudio> decode_file(const std::string& path) {
  AVFormatContext* raw_fmt = nullptr;
  if (int err = avformat_open_input(&raw_fmt, path.c_str(), nullptr, nullptr); err < 0)
    return util::fail(fmt::format("cannot open {}: {}", path, av_text(err)));
  // Wrapped only after a successful open, because avformat_open_input frees the context itself on
  // failure.
  std::unique_ptr<AVFormatContext, FormatCloser> format(raw_fmt);
  if (int err = avformat_find_stream_info(format.get(), nullptr); err < 0)
    return util::fail(fmt::format("unsupported audio file: {}", av_text(err)));

  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0) return util::fail("no audio track in file");
  if (!codec) return util::fail("no decoder: no codec for this audio");
  std::unique_ptr<AVCodecContext, CodecFreer> ctx(avcodec_alloc_context3(codec));
  if (!ctx) return util::fail("no decoder: out of memory");
  if (int err = avcodec_parameters_to_context(ctx.get(), format->streams[stream]->codecpar); err < 0)
    return util::fail(fmt::format("no decoder: {}", av_text(err)));
  if (int err = avcodec_open2(ctx.get(), codec, nullptr); err < 0)
    return util::fail(fmt::format("no decoder: {}", av_text(err)));

  DecodedAudio out;
  out.sample_rate = ctx->sample_rate;
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  if (!packet || !frame) return util::fail("no decoder: out of memory");

  const auto drain = [&]() {
    // A negative result ends the loop whether the decoder wants more input or has reached its end.
    while (avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
      const int channels = frame->ch_layout.nb_channels;
      // The first frame fixes the number of channels. If a later frame has more, the extra ones
      // are dropped.
      if (out.channels.empty()) out.channels.resize(static_cast<std::size_t>(std::max(channels, 0)));
      const auto fmt = static_cast<AVSampleFormat>(frame->format);
      const int n = std::min<int>(channels, static_cast<int>(out.channels.size()));
      for (int ch = 0; ch < n; ++ch) {
        auto& dst = out.channels[static_cast<std::size_t>(ch)];
        for (int i = 0; i < frame->nb_samples; ++i)
          dst.push_back(static_cast<float>(sample_at(frame.get(), fmt, channels, ch, i)));
      }
      // The rate of the decoded frames takes precedence over the one the codec context announced.
      if (frame->sample_rate > 0) out.sample_rate = frame->sample_rate;
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    // A packet the decoder refuses is skipped and decoding goes on with the next one.
    if (packet->stream_index == stream && avcodec_send_packet(ctx.get(), packet.get()) >= 0) drain();
    av_packet_unref(packet.get());
  }
  // A null packet puts the decoder into flush mode. Without it, frames the decoder still holds
  // back would be missing from the end.
  avcodec_send_packet(ctx.get(), nullptr);
  drain();

  if (out.channels.empty() || out.channels.front().empty()) return util::fail("file decoded to zero samples");
  return out;
}

}  // namespace export_
