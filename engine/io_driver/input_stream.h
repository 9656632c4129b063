#pragma once
// Input streams: captured device samples become 32-bit float, keep at most 64 channels per
// frame and go into the input ring, directly when the device runs at the output rate, or
// through the rate converter when it runs at its own.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/io_driver/host.h"
#include "engine/io_driver/rate_converter.h"
#include "engine/io_driver/stream_cells.h"
#include "engine/util/spsc_ring.h"

namespace io_driver {

inline constexpr std::uint32_t k_max_input_channels = 64;

// Takes one converted buffer or piece of interleaved floats. Platform audio thread.
class InputHandler {
 public:
  virtual ~InputHandler() = default;
  virtual void handle(const float* samples, std::size_t n, const Instants& when) noexcept = 0;
  // The device's channel count: the stride of one frame in the device buffer.
  virtual std::uint32_t channels() const noexcept = 0;
  // The engine's rest, which the input may sleep through too (see StreamCallback::rest).
  virtual util::StreamRest* rest() const noexcept { return nullptr; }
};

// Used when the device runs at the output rate: the first min(channels, 64) samples of
// each frame go into the ring; a sample that finds the ring full is dropped.
class DirectInput final : public InputHandler {
 public:
  DirectInput(StreamCells cells, util::RingProducer<float> producer, std::uint32_t channels);
  void handle(const float* samples, std::size_t n, const Instants& when) noexcept override;
  std::uint32_t channels() const noexcept override { return channels_; }
  util::StreamRest* rest() const noexcept override { return cells_.rest; }

 private:
  StreamCells cells_;
  util::RingProducer<float> producer_;
  std::uint32_t channels_;
  std::uint32_t keep_;
};

// Used when the device runs at its own rate: frames go through the rate converter.
class ConvertingInput final : public InputHandler {
 public:
  ConvertingInput(StreamCells cells, std::uint32_t channels, io_fail::RateConverter converter);
  void handle(const float* samples, std::size_t n, const Instants& when) noexcept override;
  std::uint32_t channels() const noexcept override { return channels_; }
  util::StreamRest* rest() const noexcept override { return cells_.rest; }

 private:
  StreamCells cells_;
  std::uint32_t channels_;
  io_fail::RateConverter converter_;
};

// The data and error callback of an input stream whose device delivers samples of type T
// (float, double, std::int32_t, std::int16_t, std::uint16_t). Exposed for tests.
template <class T>
std::unique_ptr<StreamCallback> in_typed(std::unique_ptr<InputHandler> handler);

// Builds the platform input stream for `format` as build_output does. Io thread.
util::Result<std::unique_ptr<Stream>> build_input(const Device& device, const StreamConfig& config,
                                                  SampleFormat format, std::unique_ptr<InputHandler> handler);

}  // namespace io_driver
