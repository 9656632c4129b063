/*
 * Builds a movie file from the picture of one file and the sound of another. Picture packets are
 * copied without re-encoding; the mix is either encoded to AAC or keeps its own packets. Either
 * way the sound is gathered in memory, in EncodedSound, before the output file is opened. The copy
 * loop in mux then follows the picture and slips in the sound packets due by each picture packet's
 * time. FFmpeg is called through av(), which mux readies with open_av before the first such call.
 */
#include "video/lib/mux.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/platform/ffmpeg.h"
#include "engine/platform/regular_file.h"
#include "video/ffmpeg/reader.h"

namespace video {

using platform::av;

namespace {

// Freeing an output context does not close its file, so the file is closed first. pb stays null
// until mux reaches avio_open; a failure before that just frees the context.
struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    if (c->pb != nullptr) av().avio_closep(&c->pb);
    av().avformat_free_context(c);
  }
};
using Input = platform::AvPtr<AVFormatContext>;
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;
using Codec = platform::AvPtr<AVCodecContext>;
using Packet = platform::AvPtr<AVPacket>;
using FramePtr = platform::AvPtr<AVFrame>;

util::Result<Input> open_input(const std::string& path) {
  // A FIFO or a device would hold the writing thread.
  if (util::Status readable = platform::regular_file(path); !readable.ok())
    return util::fail("cannot open " + path + ": " + readable.error());
  AVFormatContext* raw = nullptr;
  if (av().avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
    return util::fail("cannot open " + path);
  // Wrapped only after success: a failed avformat_open_input frees the context itself.
  Input in(raw);
  if (av().avformat_find_stream_info(in.get(), nullptr) < 0) return util::fail("cannot open " + path);
  return in;
}

// The mix encoded for the output: packets in the sound stream's time base (1 / sample rate).
struct EncodedSound {
  std::vector<Packet> packets;
  const AVCodecParameters* params = nullptr;  // of the encoder, or the mix's own for PCM
  // Kept after encoding ends, because mux still reads the stream parameters and the time base from
  // it.
  Codec encoder;
};

// Moves the finished packets to `out`. EAGAIN means the encoder wants more input and EOF that it
// has been flushed; both are a normal end here.
util::Status drain(AVCodecContext* encoder, std::vector<Packet>& out) {
  while (true) {
    Packet packet(av().av_packet_alloc());
    const int rc = av().avcodec_receive_packet(encoder, packet.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return util::Status{};
    if (rc < 0) return util::fail("encoding the mix failed: " + ffmpeg::error_text(rc));
    out.push_back(std::move(packet));
  }
}

// Decodes the mix and encodes it as AAC at its own rate and channel count.
util::Status encode_aac(AVFormatContext* mix, int stream, const std::string& mix_path, EncodedSound& sound) {
  const AVStream* in = mix->streams[stream];
  const AVCodec* decoder_codec = av().avcodec_find_decoder(in->codecpar->codec_id);
  Codec decoder(av().avcodec_alloc_context3(decoder_codec));
  // avcodec_alloc_context3 accepts a null codec, so a missing decoder can be tested here together
  // with the other failures.
  if (decoder_codec == nullptr || !decoder ||
      av().avcodec_parameters_to_context(decoder.get(), in->codecpar) < 0 ||
      av().avcodec_open2(decoder.get(), decoder_codec, nullptr) < 0) {
    return util::fail("cannot decode " + mix_path);
  }
  const AVCodec* aac = av().avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (aac == nullptr) return util::fail("this system cannot encode AAC");
  sound.encoder.reset(av().avcodec_alloc_context3(aac));
  AVCodecContext* enc = sound.encoder.get();
  enc->sample_rate = decoder->sample_rate;
  // Without a usable channel layout the output is stereo.
  if (av().av_channel_layout_copy(&enc->ch_layout, &decoder->ch_layout) < 0 ||
      enc->ch_layout.nb_channels < 1) {
    av().av_channel_layout_default(&enc->ch_layout, 2);
  }
  // A layout that gives only a channel count gets the default arrangement for that count, such as
  // stereo for 2.
  if (enc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av().av_channel_layout_default(&enc->ch_layout, enc->ch_layout.nb_channels);
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc->bit_rate = 256000;
  // One tick is one sample, so time stamps are plain sample counts.
  enc->time_base = AVRational{1, enc->sample_rate};
  // MP4 and MOV keep the codec's setup data in the file header, not in the packets. The flag must
  // be set before avcodec_open2 for the encoder to provide that data to mux.
  enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (av().avcodec_open2(enc, aac, nullptr) < 0) return util::fail("this system cannot encode AAC");

  SwrContext* raw_swr = nullptr;
  // The rate is the same on both sides; the sample format changes, and the layout where it was
  // replaced above.
  if (av().swr_alloc_set_opts2(&raw_swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                               &decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, 0,
                               nullptr) < 0 ||
      av().swr_init(raw_swr) < 0) {
    av().swr_free(&raw_swr);
    return util::fail("cannot convert the mix for AAC");
  }
  platform::AvPtr<SwrContext> swr(raw_swr);
  platform::AvPtr<AVAudioFifo> fifo(
      av().av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, enc->frame_size * 4));
  // An encoder that takes frames of any length reports 0; 1024 samples are used then.
  const int frame_size = enc->frame_size > 0 ? enc->frame_size : 1024;
  std::int64_t next_pts = 0;

  // Feeds the encoder whole frames from the FIFO, and with `flush` the short rest as well. 2500
  // samples make frames of 1024 and 1024, then 452 on the flush, stamped 0, 1024 and 2048. Only
  // the last frame may be short, so flush once, at the very end.
  const auto send = [&](bool flush) -> util::Status {
    while (av().av_audio_fifo_size(fifo.get()) >= frame_size ||
           (flush && av().av_audio_fifo_size(fifo.get()) > 0)) {
      FramePtr frame(av().av_frame_alloc());
      frame->nb_samples = std::min(frame_size, av().av_audio_fifo_size(fifo.get()));
      frame->format = enc->sample_fmt;
      frame->sample_rate = enc->sample_rate;
      av().av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
      if (av().av_frame_get_buffer(frame.get(), 0) < 0) return util::fail("out of memory encoding the mix");
      av().av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), frame->nb_samples);
      frame->pts = next_pts;
      next_pts += frame->nb_samples;
      if (av().avcodec_send_frame(enc, frame.get()) < 0) return util::fail("encoding the mix failed");
      // Emptied after each frame, so that the encoder has room to accept the next one.
      if (auto status = drain(enc, sound.packets); !status) return status;
    }
    return util::Status{};
  };
  // Converts one decoded frame into the FIFO and encodes what has become whole frames. A null
  // frame asks the converter for the samples it still holds.
  const auto convert = [&](const AVFrame* decoded) -> util::Status {
    // An upper bound; swr_convert returns the true count, and just that many samples go into the
    // FIFO.
    const int room = av().swr_get_out_samples(swr.get(), decoded != nullptr ? decoded->nb_samples : 0);
    if (room <= 0) return util::Status{};
    FramePtr converted(av().av_frame_alloc());
    converted->nb_samples = room;
    converted->format = enc->sample_fmt;
    converted->sample_rate = enc->sample_rate;
    av().av_channel_layout_copy(&converted->ch_layout, &enc->ch_layout);
    if (av().av_frame_get_buffer(converted.get(), 0) < 0) return util::fail("out of memory encoding the mix");
    const int got =
        av().swr_convert(swr.get(), converted->data, room,
                         decoded != nullptr ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                         decoded != nullptr ? decoded->nb_samples : 0);
    if (got < 0) return util::fail("cannot convert the mix for AAC");
    av().av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted->data), got);
    return send(false);
  };

  Packet packet(av().av_packet_alloc());
  FramePtr decoded(av().av_frame_alloc());
  const auto receive = [&]() -> util::Status {
    // One packet can hold several frames, so frames are taken until the decoder has no more to
    // give.
    while (av().avcodec_receive_frame(decoder.get(), decoded.get()) >= 0) {
      auto status = convert(decoded.get());
      av().av_frame_unref(decoded.get());
      if (!status) return status;
    }
    return util::Status{};
  };
  while (av().av_read_frame(mix, packet.get()) >= 0) {
    // A packet the decoder refuses is dropped and reading goes on.
    if (packet->stream_index == stream && av().avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
      if (auto status = receive(); !status) return status;
    }
    av().av_packet_unref(packet.get());
  }
  // The end of the mix is flushed stage by stage: decoder, converter, FIFO, encoder. Each one
  // passes its remainder to the next, so another order would lose the last samples.
  av().avcodec_send_packet(decoder.get(), nullptr);
  if (auto status = receive(); !status) return status;
  if (auto status = convert(nullptr); !status) return status;
  if (auto status = send(true); !status) return status;
  av().avcodec_send_frame(enc, nullptr);
  return drain(enc, sound.packets);
}

// "Take.MOV" gives "mov"; a path without an extension gives an empty string.
std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  // The cast to unsigned char matters: tolower is undefined for negative values, which non-ASCII
  // bytes can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

util::Status mux(const std::string& video, const std::string& mix, const std::string& output, bool keep_pcm) {
  const std::string ext = lower_extension(output);
  if (ext != "mp4" && ext != "m4v" && ext != "mov")
    return util::fail("export with video writes .mp4, .m4v or .mov");
  if (keep_pcm && ext != "mov") return util::fail("uncompressed sound needs a .mov file");
  // Before the old copy is removed: without FFmpeg there would be nothing to replace it with.
  if (util::Status opened = platform::open_av(); !opened.ok())
    return util::fail("cannot write the copy: " + opened.error());
  std::error_code error;
  // symlink_status looks at the link and not its target, so a dangling link is found too, and
  // remove takes away the link alone.
  if (std::filesystem::exists(std::filesystem::symlink_status(output, error)) &&
      !std::filesystem::remove(output, error)) {
    return util::fail("cannot replace " + output + ": " + error.message());
  }

  // A mix to encode is opened and encoded first, a mix kept as it is opened after the video;
  // with a kept mix both files are open before either is asked for its picture or sound.
  std::optional<Input> mix_in;
  int sound_index = -1;
  EncodedSound sound;
  const auto open_mix = [&]() -> util::Status {
    auto opened = open_input(mix);
    if (!opened) return util::fail(opened.error());
    mix_in = std::move(*opened);
    return util::Status{};
  };
  // Needs open_mix to have run, since it reads mix_in.
  const auto find_sound = [&]() -> util::Status {
    sound_index = av().av_find_best_stream(mix_in->get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    return sound_index < 0 ? util::fail("the mix has no sound") : util::Status{};
  };
  if (!keep_pcm) {
    if (util::Status opened = open_mix(); !opened) return opened;
    if (util::Status found = find_sound(); !found) return found;
    if (util::Status encoded = encode_aac(mix_in->get(), sound_index, mix, sound); !encoded) return encoded;
  }
  auto picture_in = open_input(video);
  if (!picture_in) return util::fail(picture_in.error());
  if (keep_pcm) {
    if (util::Status opened = open_mix(); !opened) return opened;
  }
  const int picture_index =
      av().av_find_best_stream(picture_in->get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (picture_index < 0) return util::fail("the video has no picture");
  if (keep_pcm) {
    if (util::Status found = find_sound(); !found) return found;
  }

  AVFormatContext* raw_out = nullptr;
  // .m4v is written by the MP4 muxer.
  if (av().avformat_alloc_output_context2(&raw_out, nullptr, ext == "mov" ? "mov" : "mp4", output.c_str()) <
      0)
    return util::fail("cannot build the copy");
  Output out(raw_out);
  const AVStream* picture = (*picture_in)->streams[picture_index];
  AVStream* picture_out = av().avformat_new_stream(out.get(), nullptr);
  AVStream* sound_out = av().avformat_new_stream(out.get(), nullptr);
  if (picture_out == nullptr || sound_out == nullptr) return util::fail("cannot build the copy");
  if (av().avcodec_parameters_copy(picture_out->codecpar, picture->codecpar) < 0)
    return util::fail("cannot copy the picture");
  // A tag from the source container may not be valid in this one; 0 lets the muxer choose.
  picture_out->codecpar->codec_tag = 0;
  // A request only: avformat_write_header may pick another time base, which is why packets are
  // rescaled before they are written.
  picture_out->time_base = picture->time_base;
  // The display matrix keeps a portrait picture upright in the copy.
  for (int i = 0; i < picture->nb_side_data; ++i) {
    const AVPacketSideData& side = picture->side_data[i];
    uint8_t* copy = av().av_stream_new_side_data(picture_out, side.type, side.size);
    if (copy != nullptr) std::copy(side.data, side.data + side.size, copy);
  }

  const AVStream* mix_stream = (*mix_in)->streams[sound_index];
  // The unit of the stamps in sound.packets: the mix stream's own for kept packets, the encoder's
  // for AAC.
  AVRational sound_base = mix_stream->time_base;
  if (keep_pcm) {
    if (av().avcodec_parameters_copy(sound_out->codecpar, mix_stream->codecpar) < 0)
      return util::fail("cannot add the mix");
    Packet packet(av().av_packet_alloc());
    while (av().av_read_frame(mix_in->get(), packet.get()) >= 0) {
      if (packet->stream_index == sound_index) {
        // The clone holds its own reference to the data, so it outlives the unref below.
        sound.packets.emplace_back(av().av_packet_clone(packet.get()));
      }
      av().av_packet_unref(packet.get());
    }
  } else {
    if (av().avcodec_parameters_from_context(sound_out->codecpar, sound.encoder.get()) < 0)
      return util::fail("encoding the mix failed");
    sound_base = sound.encoder->time_base;
  }
  sound_out->codecpar->codec_tag = 0;
  sound_out->time_base = sound_base;

  if (av().avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE) < 0)
    return util::fail("cannot write the copy");
  if (av().avformat_write_header(out.get(), nullptr) < 0) return util::fail("cannot write the copy");

  // The picture's length bounds the sound, so the copy never runs longer than the picture.
  double picture_seconds = picture->duration > 0
                               ? static_cast<double>(picture->duration) * av_q2d(picture->time_base)
                               : static_cast<double>((*picture_in)->duration) / AV_TIME_BASE;
  // The mix starts with the first frame, which a file may stamp later than 0.
  const double picture_start =
      picture->start_time != AV_NOPTS_VALUE
          ? std::max(static_cast<double>(picture->start_time) * av_q2d(picture->time_base), 0.0)
          : 0.0;
  // In ticks of sound_base: a picture that starts at 0.5 s moves 48000 Hz sound by 24000.
  const auto sound_shift = static_cast<std::int64_t>(std::llround(picture_start / av_q2d(sound_base)));
  std::size_t next_sound = 0;
  // Writes the sound due up to `seconds` on the picture's clock. next_sound carries over between
  // calls, so each packet is handled once and the next call resumes where this one broke off.
  const auto write_sound_until = [&](double seconds) -> util::Status {
    for (; next_sound < sound.packets.size(); ++next_sound) {
      AVPacket* p = sound.packets[next_sound].get();
      const double at = static_cast<double>(p->pts) * av_q2d(sound_base);
      if (at + picture_start > seconds) break;
      // Compared without the shift, because the length counts from the first frame: for a 10 s
      // picture a packet at 10.0 s is dropped. An unknown length comes out negative and sets no
      // bound.
      if (picture_seconds > 0 && at >= picture_seconds) continue;
      // The shift is in sound_base ticks, so it has to be added before the rescale.
      if (p->pts != AV_NOPTS_VALUE) p->pts += sound_shift;
      if (p->dts != AV_NOPTS_VALUE) p->dts += sound_shift;
      p->stream_index = sound_out->index;
      av().av_packet_rescale_ts(p, sound_base, sound_out->time_base);
      // The muxer takes over the packet's data and leaves the entry blank.
      if (av().av_interleaved_write_frame(out.get(), p) < 0) return util::fail("cannot add the mix");
    }
    return util::Status{};
  };
  Packet packet(av().av_packet_alloc());
  while (av().av_read_frame(picture_in->get(), packet.get()) >= 0) {
    if (packet->stream_index == picture_index) {
      // Packets lie in decode order, and with reordered frames the display stamps jump back and
      // forth, so the decode stamp is preferred.
      const std::int64_t stamp = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
      const double at =
          stamp != AV_NOPTS_VALUE ? static_cast<double>(stamp) * av_q2d(picture->time_base) : 0.0;
      if (auto status = write_sound_until(at); !status) return status;
      packet->stream_index = picture_out->index;
      // The byte position in the source file means nothing in the copy.
      packet->pos = -1;
      av().av_packet_rescale_ts(packet.get(), picture->time_base, picture_out->time_base);
      if (av().av_interleaved_write_frame(out.get(), packet.get()) < 0)
        return util::fail("cannot copy the picture");
    }
    av().av_packet_unref(packet.get());
  }
  // A time beyond any stamp, to write the sound left after the last picture packet.
  if (auto status = write_sound_until(1e300); !status) return status;
  // The trailer completes the index that players need; the file itself is closed when `out` goes
  // out of scope.
  if (av().av_write_trailer(out.get()) < 0) return util::fail("cannot write the copy");
  return util::Status{};
}

}  // namespace video
