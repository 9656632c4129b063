#pragma once
// Output streams: the platform asks for a buffer, the engine renders 32-bit float frames
// into it, and the driver layer converts them to the device's sample format. The engine's
// output state plugs in as an OutputHandler.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/io_driver/host.h"
#include "engine/io_driver/stream_cells.h"

namespace io_driver {

// What renders the audio: fills `samples` interleaved floats completely (frames of the
// device's channel count). Platform audio thread; must not block or allocate.
class OutputHandler {
 public:
  virtual ~OutputHandler() = default;
  virtual void fill(float* buffer, std::size_t samples) noexcept = 0;
};

// Pieces of at most this many frames go through the scratch of a typed stream.
inline constexpr std::size_t k_piece_frames = 4096;

// The output latency estimate of one buffer or piece, in microseconds.
std::uint32_t output_latency_us(const Instants& when, std::size_t samples, std::uint32_t channels,
                                std::uint32_t sample_rate) noexcept;

// The data and error callback of an output stream whose device takes samples of type T
// (float, double, std::int32_t, std::int16_t, std::uint16_t). Exposed so that tests can
// drive it without a platform; build_output is what the io thread uses.
template <class T>
std::unique_ptr<StreamCallback> out_typed(std::unique_ptr<OutputHandler> handler, std::uint32_t channels,
                                          StreamCells cells);

// Builds the platform output stream for `format`: "f32" is rendered straight into the
// device buffer, "i16", "i32", "u16" and "f64" through a float scratch, and every other
// format asks the platform for float samples. Io thread.
util::Result<std::unique_ptr<Stream>> build_output(const Device& device, const StreamConfig& config,
                                                   SampleFormat format,
                                                   std::unique_ptr<OutputHandler> handler, StreamCells cells);

// Writes "tembrix: <direction> stream error: <description>" to standard error.
void report_stream_error(Direction direction, std::string_view description) noexcept;

}  // namespace io_driver
