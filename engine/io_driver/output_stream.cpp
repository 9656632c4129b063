/*
 * Turns the engine's float rendering into samples of the device's type and keeps the shared
 * latency cell current. build_output picks a callback type to match the sample format and hands it
 * to the device, which then drives it through data(). Each pass there stores a latency estimate
 * first and then calls the handler's fill, directly on the device buffer for float or through a
 * scratch vector otherwise. Errors are written to standard error, and a lost device also clears
 * the output-open flag.
 */
#include "engine/io_driver/output_stream.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace io_driver {
namespace {

// Float to the device's sample type (no dither; integers truncate and are limited).
inline void store(float x, float& out) noexcept { out = x; }
inline void store(float x, double& out) noexcept { out = to_f64(x); }
inline void store(float x, std::int32_t& out) noexcept { out = to_i32(x); }
inline void store(float x, std::int16_t& out) noexcept { out = to_i16(x); }
inline void store(float x, std::uint16_t& out) noexcept { out = to_u16(x); }

// How long after the callback the buffer's first frame plays, when the platform says and the
// wait fits in 32 bits of microseconds; a wait beyond that is no timing to trust.
std::optional<std::uint32_t> play_delay_us(const Instants& when) noexcept {
  // The instants are unsigned here, so this test must come before the subtraction, which would
  // otherwise wrap to a huge wait. Equal instants count as no timing. Dividing by 1000 drops the
  // remainder: a difference of 10,666,900 gives 10,666.
  if (when.io <= when.callback) return std::nullopt;
  const std::uint64_t us = (std::uint64_t(when.io) - std::uint64_t(when.callback)) / 1000u;
  if (us > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return std::uint32_t(us);
}

template <class T>
class OutputCallback final : public StreamCallback {
 public:
  OutputCallback(std::unique_ptr<OutputHandler> handler, std::uint32_t channels, StreamCells cells)
      : handler_(std::move(handler)),
        channels_(std::max<std::uint32_t>(channels, 1)),
        cells_(std::move(cells)) {
    // Allocated here so that data() never has to on the audio thread. The size is a whole number
    // of frames, 8192 floats for stereo, and with at least one channel it is never zero, which the
    // loop in data() needs to advance. For float it stays empty.
    if constexpr (!std::is_same_v<T, float>) scratch_.assign(std::size_t(channels_) * k_piece_frames, 0.0f);
  }

  void data(void* buffer, std::size_t samples, const Instants& when) noexcept override {
    const std::uint32_t rate = cells_.sample_rate ? cells_.sample_rate->load(std::memory_order_relaxed) : 0;
    if constexpr (std::is_same_v<T, float>) {
      set_latency(output_latency_us(when, samples, channels_, rate));
      handler_->fill(static_cast<float*>(buffer), samples);
    } else {
      T* out = static_cast<T*>(buffer);
      const std::size_t piece = scratch_.size();
      // A later play instant gives one latency for the whole buffer; otherwise each piece
      // is estimated from its own length.
      const std::optional<std::uint32_t> timed = play_delay_us(when);
      // With stereo and 10,000 samples this makes two passes, of 8192 and 1808 samples. Pieces
      // start on frame boundaries because the scratch holds whole frames.
      for (std::size_t done = 0; done < samples; done += piece) {
        const std::size_t n = std::min(piece, samples - done);
        // Without a play instant, those two passes at 48000 Hz store 85,333 and then 18,833
        // microseconds.
        set_latency(timed ? *timed : output_latency_us(when, n, channels_, rate));
        handler_->fill(scratch_.data(), n);
        for (std::size_t i = 0; i < n; ++i) store(scratch_[i], out[done + i]);
      }
    }
  }

  util::StreamRest* rest() const noexcept override { return cells_.rest; }

  void error(std::string_view description) noexcept override {
    report_stream_error(Direction::output, description);
    // A device unplugged while playing leaves its stream paused: the output is no longer open,
    // which the device report tells and the audio set-up's retry mends.
    if (description == k_device_gone && cells_.output_open)
      cells_.output_open->store(false, std::memory_order_release);
  }

 private:
  void set_latency(std::uint32_t us) noexcept {
    if (cells_.output_latency_us) cells_.output_latency_us->store(us, std::memory_order_relaxed);
  }

  std::unique_ptr<OutputHandler> handler_;
  std::uint32_t channels_;
  StreamCells cells_;
  std::vector<float> scratch_;
};

}  // namespace

// Falls back to the playing time of the samples when there is no usable play instant: 1024 stereo
// samples at 48000 Hz are 512 frames, so 10,666 microseconds. Channels and rate are raised to at
// least 1 to avoid dividing by zero.
std::uint32_t output_latency_us(const Instants& when, std::size_t samples, std::uint32_t channels,
                                std::uint32_t sample_rate) noexcept {
  if (const std::optional<std::uint32_t> us = play_delay_us(when)) return *us;
  const std::uint64_t frames = samples / std::max<std::uint32_t>(channels, 1);
  return std::uint32_t(frames * 1'000'000ull / std::max<std::uint32_t>(sample_rate, 1));
}

template <class T>
std::unique_ptr<StreamCallback> out_typed(std::unique_ptr<OutputHandler> handler, std::uint32_t channels,
                                          StreamCells cells) {
  return std::make_unique<OutputCallback<T>>(std::move(handler), channels, std::move(cells));
}

// The template body is visible only in this source file, so each sample type that callers use must
// be instantiated here or it will not link.
template std::unique_ptr<StreamCallback> out_typed<float>(std::unique_ptr<OutputHandler>, std::uint32_t,
                                                          StreamCells);
template std::unique_ptr<StreamCallback> out_typed<double>(std::unique_ptr<OutputHandler>, std::uint32_t,
                                                           StreamCells);
template std::unique_ptr<StreamCallback> out_typed<std::int32_t>(std::unique_ptr<OutputHandler>,
                                                                 std::uint32_t, StreamCells);
template std::unique_ptr<StreamCallback> out_typed<std::int16_t>(std::unique_ptr<OutputHandler>,
                                                                 std::uint32_t, StreamCells);
template std::unique_ptr<StreamCallback> out_typed<std::uint16_t>(std::unique_ptr<OutputHandler>,
                                                                  std::uint32_t, StreamCells);

// The type given to out_typed must agree with the format given to the device, because data() casts
// the untyped buffer to that type. Only one case runs, so the handler is moved once.
util::Result<std::unique_ptr<Stream>> build_output(const Device& device, const StreamConfig& config,
                                                   SampleFormat format,
                                                   std::unique_ptr<OutputHandler> handler,
                                                   StreamCells cells) {
  const std::uint32_t ch = config.channels;
  switch (format) {
    case SampleFormat::i16:
      return device.build_stream(Direction::output, config, format,
                                 out_typed<std::int16_t>(std::move(handler), ch, cells));
    case SampleFormat::i32:
      return device.build_stream(Direction::output, config, format,
                                 out_typed<std::int32_t>(std::move(handler), ch, cells));
    case SampleFormat::u16:
      return device.build_stream(Direction::output, config, format,
                                 out_typed<std::uint16_t>(std::move(handler), ch, cells));
    case SampleFormat::f64:
      return device.build_stream(Direction::output, config, format,
                                 out_typed<double>(std::move(handler), ch, cells));
    // Passes f32 rather than the requested format, so the device's buffer matches the float
    // callback.
    default:
      return device.build_stream(Direction::output, config, SampleFormat::f32,
                                 out_typed<float>(std::move(handler), ch, cells));
  }
}

// The precision argument bounds the print, since a string_view need not end in a zero byte.
void report_stream_error(Direction direction, std::string_view description) noexcept {
  // One call, so the line is written whole under the stream's lock.
  std::fprintf(stderr, "tembrix: %s stream error: %.*s\n", direction == Direction::input ? "input" : "output",
               int(description.size()), description.data());
}

}  // namespace io_driver
