#pragma once
// FFmpeg, opened on first use. The programs do not link FFmpeg's libraries: the first caller
// that needs them opens the sonames of the version these headers describe and looks up the
// functions the media decoder and the video library call, into one table. A program that never
// reads a media file never loads them (they bring about a hundred more shared libraries).
// Included only by the sources that call FFmpeg.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

#include "engine/util/result.h"

namespace platform {

// The functions used, each with the library that holds it: X(library, function).
#define TEMBRIX_FFMPEG_FUNCTIONS(X)           \
  X(avutil, av_audio_fifo_alloc)              \
  X(avutil, av_audio_fifo_free)               \
  X(avutil, av_audio_fifo_read)               \
  X(avutil, av_audio_fifo_size)               \
  X(avutil, av_audio_fifo_write)              \
  X(avutil, av_channel_layout_copy)           \
  X(avutil, av_channel_layout_default)        \
  X(avutil, av_channel_layout_uninit)         \
  X(avutil, av_dict_free)                     \
  X(avutil, av_dict_set)                      \
  X(avutil, av_frame_alloc)                   \
  X(avutil, av_frame_free)                    \
  X(avutil, av_frame_get_buffer)              \
  X(avutil, av_frame_unref)                   \
  X(avutil, av_log_set_level)                 \
  X(avutil, av_pix_fmt_desc_get)              \
  X(avutil, av_strerror)                      \
  X(swresample, swr_alloc_set_opts2)          \
  X(swresample, swr_convert)                  \
  X(swresample, swr_free)                     \
  X(swresample, swr_get_out_samples)          \
  X(swresample, swr_init)                     \
  X(swscale, sws_freeContext)                 \
  X(swscale, sws_getCachedContext)            \
  X(swscale, sws_getCoefficients)             \
  X(swscale, sws_scale)                       \
  X(swscale, sws_setColorspaceDetails)        \
  X(avcodec, av_packet_alloc)                 \
  X(avcodec, av_packet_clone)                 \
  X(avcodec, av_packet_free)                  \
  X(avcodec, av_packet_rescale_ts)            \
  X(avcodec, av_packet_unref)                 \
  X(avcodec, avcodec_alloc_context3)          \
  X(avcodec, avcodec_find_decoder)            \
  X(avcodec, avcodec_find_encoder)            \
  X(avcodec, avcodec_flush_buffers)           \
  X(avcodec, avcodec_free_context)            \
  X(avcodec, avcodec_open2)                   \
  X(avcodec, avcodec_parameters_copy)         \
  X(avcodec, avcodec_parameters_from_context) \
  X(avcodec, avcodec_parameters_to_context)   \
  X(avcodec, avcodec_receive_frame)           \
  X(avcodec, avcodec_receive_packet)          \
  X(avcodec, avcodec_send_frame)              \
  X(avcodec, avcodec_send_packet)             \
  X(avformat, av_find_best_stream)            \
  X(avformat, av_interleaved_write_frame)     \
  X(avformat, av_read_frame)                  \
  X(avformat, av_seek_frame)                  \
  X(avformat, av_stream_new_side_data)        \
  X(avformat, av_write_trailer)               \
  X(avformat, avformat_alloc_output_context2) \
  X(avformat, avformat_close_input)           \
  X(avformat, avformat_find_stream_info)      \
  X(avformat, avformat_free_context)          \
  X(avformat, avformat_new_stream)            \
  X(avformat, avformat_open_input)            \
  X(avformat, avformat_write_header)          \
  X(avformat, avio_closep)                    \
  X(avformat, avio_open)                      \
  TEMBRIX_FFMPEG_SIDE_DATA(X)

// A stream's side data moved from the stream to its codec parameters in FFmpeg 6.1.
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
#define TEMBRIX_FFMPEG_SIDE_DATA(X) X(avcodec, av_packet_side_data_get)
#else
#define TEMBRIX_FFMPEG_SIDE_DATA(X) X(avformat, av_stream_get_side_data)
#endif

// One pointer per function, named as FFmpeg names it.
struct AvFunctions {
#define TEMBRIX_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  TEMBRIX_FFMPEG_FUNCTIONS(TEMBRIX_FFMPEG_POINTER)
#undef TEMBRIX_FFMPEG_POINTER
};

// Opens the libraries the first time it is called (any thread; callers at the same time wait
// for the one that opens them) and answers the same every time after: nothing, or "FFmpeg is
// not available (<the loader's reason>)". `TEMBRIX_LIBAVFORMAT` names the file opened for
// libavformat instead of the build's soname (the tests name a missing one).
util::Status open_av();

// The table. Only after open_av() has succeeded, in this thread or one it heard from.
const AvFunctions& av();

// Frees each of FFmpeg's objects with its own function from the table. A format context is
// freed as an opened input; an output's owner closes its file first and keeps its own deleter.
struct AvFree {
  void operator()(AVFormatContext* c) const { av().avformat_close_input(&c); }
  void operator()(AVCodecContext* c) const { av().avcodec_free_context(&c); }
  void operator()(AVPacket* p) const { av().av_packet_free(&p); }
  void operator()(AVFrame* f) const { av().av_frame_free(&f); }
  void operator()(SwrContext* s) const { av().swr_free(&s); }
  void operator()(SwsContext* s) const { av().sws_freeContext(s); }
  void operator()(AVAudioFifo* f) const { av().av_audio_fifo_free(f); }
};
template <class T>
using AvPtr = std::unique_ptr<T, AvFree>;

}  // namespace platform
