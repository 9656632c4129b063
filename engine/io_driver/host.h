#pragma once
// The audio device layer: hosts (one per driver), their devices, and streams that call a
// data callback per buffer. Each platform API (ALSA, PulseAudio, JACK through RtAudio, and
// our own null driver) implements these classes; everything above them sees only this file.
//
// Threads: hosts and devices are used on the audio io thread and answer by asking the
// platform afresh on every call. A stream's callbacks run on the platform's audio thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io_driver/sample_format.h"
#include "engine/util/doorbell.h"
#include "engine/util/result.h"

namespace io_driver {

enum class Direction { input, output };

// Buffer sizes a device accepts, in frames; absent when the platform does not say.
struct BufferRange {
  std::uint32_t min = 0;
  std::uint32_t max = 0;
};

// A device's default configuration for one direction.
struct DefaultConfig {
  std::uint32_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::optional<BufferRange> buffer;
  SampleFormat format = SampleFormat::f32;
};

// One supported configuration range for one direction; both rate bounds inclusive.
struct ConfigRange {
  std::uint32_t channels = 0;
  std::uint32_t min_rate = 0;
  std::uint32_t max_rate = 0;
  std::optional<BufferRange> buffer;
  SampleFormat format = SampleFormat::f32;
};

// What a stream is built with; no buffer size asks for the device's default.
struct StreamConfig {
  std::uint32_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::optional<std::uint32_t> buffer_size;
};

// Instants on the platform's stream clock, in nanoseconds. For an output buffer `io` is when
// its first frame will be played; for an input buffer when its first frame was captured.
struct Instants {
  std::int64_t callback = 0;
  std::int64_t io = 0;
};

// The platform layer's side of a stream. data() receives the interleaved device buffer in
// the sample format the stream was built with (samples counts every channel of every
// frame); error() receives the platform's description of a stream failure.
class StreamCallback {
 public:
  virtual ~StreamCallback() = default;
  // Platform audio thread; must not block or allocate.
  virtual void data(void* buffer, std::size_t samples, const Instants& when) noexcept = 0;
  // Any platform thread, under a lock of the platform layer.
  virtual void error(std::string_view description) noexcept = 0;
  // The engine's rest, while which the platform may leave out the buffers to come (they
  // would be silence that changes nothing) and go on at its next period once its bell
  // rings; none when the callback never rests. Any platform thread.
  virtual util::StreamRest* rest() const noexcept { return nullptr; }
};

// A built stream. Dropping it stops and closes it; the callback dies with it.
class Stream {
 public:
  virtual ~Stream() = default;
  // Io thread.
  virtual util::Status play() = 0;
  virtual util::Status pause() = 0;
  // Buffers the platform reported as late (output underflow or input overflow) so far.
  virtual std::uint64_t xruns() const noexcept = 0;
  // Frames per buffer the platform settled on (may differ from the request).
  virtual std::uint32_t buffer_frames() const noexcept = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  virtual util::Result<std::string> name() const = 0;
  virtual util::Result<DefaultConfig> default_config(Direction direction) const = 0;
  virtual util::Result<std::vector<ConfigRange>> supported_ranges(Direction direction) const = 0;
  // Builds a stream of `format` samples; a refusal comes back as the platform's text.
  virtual util::Result<std::unique_ptr<Stream>> build_stream(
      Direction direction, const StreamConfig& config, SampleFormat format,
      std::unique_ptr<StreamCallback> callback) const = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // The driver id this host belongs to ("alsa", "null", ...).
  virtual std::string_view id() const = 0;
  // Every device in the platform's order; an error when the platform cannot enumerate.
  virtual util::Result<std::vector<std::shared_ptr<Device>>> devices() const = 0;
  virtual std::shared_ptr<Device> default_output() const = 0;
  virtual std::shared_ptr<Device> default_input() const = 0;
};

// Opens the host of a driver of the catalogue (id compared without regard to ASCII case).
util::Result<std::unique_ptr<Host>> open_host(std::string_view driver_id);

// The device layer's own texts, which the device error sentences look for.
inline constexpr std::string_view k_device_gone =
    "The requested device is no longer available. For example, it has been unplugged.";
inline constexpr std::string_view k_stream_type_unsupported =
    "The requested stream type is not supported by the device.";
inline constexpr std::string_view k_backend_error_prefix = "A backend-specific error has occurred: ";
inline constexpr std::string_view k_stream_device_gone =
    "the device associated with the stream is no longer available";

}  // namespace io_driver
