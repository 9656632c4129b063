/*
 * Carries captured audio from a platform stream to the engine as 32-bit float samples. build_input
 * picks the sample type that matches the stream's format and wraps the handler in an
 * InputCallback, which converts each device buffer and calls the handler on the platform's audio
 * thread. DirectInput puts the samples into a ring, while ConvertingInput feeds a rate converter;
 * both first record latency and block size in the shared cells. The buffers needed for conversion
 * are allocated when the callback is built, since the audio thread must not allocate.
 */
#include "engine/io_driver/input_stream.h"

#include <algorithm>
#include <span>
#include <vector>

#include "engine/io_driver/output_stream.h"

namespace io_driver {
namespace {

// One overload per sample type, so that InputCallback can convert without knowing which type it
// has.
inline float load(float x) noexcept { return x; }
inline float load(double x) noexcept { return from_f64(x); }
inline float load(std::int32_t x) noexcept { return from_i32(x); }
inline float load(std::int16_t x) noexcept { return from_i16(x); }
inline float load(std::uint16_t x) noexcept { return from_u16(x); }

// Latency and largest block, common to both handlers.
void report(const StreamCells& cells, std::size_t n, std::uint32_t channels, const Instants& when) noexcept {
  // The difference is taken as unsigned, so a capture instant later than the callback is skipped
  // and the last latency stays. Nanoseconds become microseconds: 5000000 is stored as 5000.
  if (when.callback >= when.io && cells.input_latency_us)
    cells.input_latency_us->store(std::uint32_t(std::uint64_t(when.callback - when.io) / 1000u),
                                  std::memory_order_relaxed);
  if (cells.input_block) {
    const std::uint64_t frames = n / std::max<std::uint32_t>(channels, 1);
    std::uint64_t seen = cells.input_block->load(std::memory_order_relaxed);
    // Raises the stored maximum without a lock. A failed exchange reloads `seen`, so the loop ends
    // as soon as another writer has stored an equal or larger value.
    while (frames > seen &&
           !cells.input_block->compare_exchange_weak(seen, frames, std::memory_order_relaxed)) {
    }
  }
}

template <class T>
class InputCallback final : public StreamCallback {
 public:
  explicit InputCallback(std::unique_ptr<InputHandler> handler) : handler_(std::move(handler)) {
    // Room for a whole number of frames, so that cutting a buffer into pieces never splits a
    // frame. At least one channel is assumed, because an empty scratch would make the piece size 0
    // and the loop in data() endless.
    if constexpr (!std::is_same_v<T, float>)
      scratch_.assign(std::size_t(std::max<std::uint32_t>(handler_->channels(), 1)) * k_piece_frames, 0.0f);
  }

  void data(void* buffer, std::size_t samples, const Instants& when) noexcept override {
    if constexpr (std::is_same_v<T, float>) {
      // Float samples need no conversion and go to the handler in place, in one call.
      handler_->handle(static_cast<const float*>(buffer), samples, when);
    } else {
      const T* in = static_cast<const T*>(buffer);
      const std::size_t piece = scratch_.size();
      for (std::size_t done = 0; done < samples; done += piece) {
        const std::size_t n = std::min(piece, samples - done);
        for (std::size_t i = 0; i < n; ++i) scratch_[i] = load(in[done + i]);
        // The handler sees the scratch only during this call; the next piece overwrites it.
        handler_->handle(scratch_.data(), n, when);
      }
    }
  }

  util::StreamRest* rest() const noexcept override { return handler_->rest(); }

  // Stream failures go to the common error report, not to the handler.
  void error(std::string_view description) noexcept override {
    report_stream_error(Direction::input, description);
  }

 private:
  std::unique_ptr<InputHandler> handler_;
  std::vector<float> scratch_;
};

}  // namespace

DirectInput::DirectInput(StreamCells cells, util::RingProducer<float> producer, std::uint32_t channels)
    : cells_(std::move(cells)),
      producer_(std::move(producer)),
      channels_(channels),
      keep_(std::min(channels, k_max_input_channels)) {}

void DirectInput::handle(const float* samples, std::size_t n, const Instants& when) noexcept {
  report(cells_, n, channels_, when);
  // Comes after the report, so latency is measured even when no channel is kept, and before the
  // division by keep_ below.
  if (keep_ == 0) return;
  const std::size_t stride = std::max<std::uint32_t>(channels_, 1);
  // With 2 channels, 512 samples and room for 301, there are 256 whole frames, of which min(256,
  // 301 / 2) = 150 fit; the newest 106 are dropped.
  const std::size_t whole = n / stride;
  // Whole frames only, so that a full ring drops frames, never single channels of one.
  const std::size_t fit = std::min(whole, producer_.free_space() / keep_);
  // When every channel is kept, the frames lie next to each other and go in as one run. Otherwise
  // each frame is pushed alone, its first keep_ channels only, and the rest is stepped over by the
  // stride.
  if (stride == keep_) {
    producer_.push(std::span<const float>(samples, fit * stride));
  } else {
    for (std::size_t f = 0; f < fit; ++f) producer_.push(std::span<const float>(samples + f * stride, keep_));
  }
  // A piece that ends inside a frame keeps the channels it has.
  if (fit == whole && n > whole * stride) {
    // Reached only if no whole frame was dropped, since these samples would otherwise follow a
    // gap. With 2 channels and 513 samples, the single last one is pushed.
    const std::size_t rest = std::min<std::size_t>(n - whole * stride, keep_);
    producer_.push(std::span<const float>(samples + whole * stride, rest));
  }
}

ConvertingInput::ConvertingInput(StreamCells cells, std::uint32_t channels, io_fail::RateConverter converter)
    : cells_(std::move(cells)), channels_(channels), converter_(std::move(converter)) {}

void ConvertingInput::handle(const float* samples, std::size_t n, const Instants& when) noexcept {
  report(cells_, n, channels_, when);
  // The converter is given every device channel; the limit DirectInput applies is not applied
  // here.
  converter_.push_interleaved(samples, n, channels_);
}

template <class T>
std::unique_ptr<StreamCallback> in_typed(std::unique_ptr<InputHandler> handler) {
  return std::make_unique<InputCallback<T>>(std::move(handler));
}

// The template's body is visible only in this source file, so other sources can link against just
// these five types.
template std::unique_ptr<StreamCallback> in_typed<float>(std::unique_ptr<InputHandler>);
template std::unique_ptr<StreamCallback> in_typed<double>(std::unique_ptr<InputHandler>);
template std::unique_ptr<StreamCallback> in_typed<std::int32_t>(std::unique_ptr<InputHandler>);
template std::unique_ptr<StreamCallback> in_typed<std::int16_t>(std::unique_ptr<InputHandler>);
template std::unique_ptr<StreamCallback> in_typed<std::uint16_t>(std::unique_ptr<InputHandler>);

util::Result<std::unique_ptr<Stream>> build_input(const Device& device, const StreamConfig& config,
                                                  SampleFormat format,
                                                  std::unique_ptr<InputHandler> handler) {
  // The type given to in_typed must match the format given to the device, because data() casts the
  // raw buffer to it. The handler moves into the callback, so after a refusal a new attempt needs
  // a new handler.
  switch (format) {
    case SampleFormat::i16:
      return device.build_stream(Direction::input, config, format,
                                 in_typed<std::int16_t>(std::move(handler)));
    case SampleFormat::i32:
      return device.build_stream(Direction::input, config, format,
                                 in_typed<std::int32_t>(std::move(handler)));
    case SampleFormat::u16:
      return device.build_stream(Direction::input, config, format,
                                 in_typed<std::uint16_t>(std::move(handler)));
    case SampleFormat::f64:
      return device.build_stream(Direction::input, config, format, in_typed<double>(std::move(handler)));
    // Any other format is requested as f32, not as the value passed in, so that the stream
    // delivers what the float callback reads.
    default:
      return device.build_stream(Direction::input, config, SampleFormat::f32,
                                 in_typed<float>(std::move(handler)));
  }
}

}  // namespace io_driver
