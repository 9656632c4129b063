#pragma once
// The null driver: audio devices that exist only in this process. It is how the engine
// runs with no sound card, and how tests play, capture, lose devices and miss buffers
// deterministically. Its "hardware" is one process-wide object; the null host lists the
// devices it holds at the moment of the call, like any other platform.
//
// The clock of a started stream is either a timer thread per stream (the default: the
// program hears nothing but runs at the device's pace), or manual: nothing happens until
// a test calls run(), which plays every started stream for that many buffer periods on the
// calling thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/io_driver/host.h"

namespace io_driver {

inline constexpr std::string_view k_null_driver_id = "null";
inline constexpr std::string_view k_null_device_name = "Null device";

struct NullDeviceSpec {
  std::string name{k_null_device_name};
  std::uint32_t output_channels = 2;  // 0: the device cannot play
  std::uint32_t input_channels = 2;   // 0: the device cannot record
  std::uint32_t default_rate = 48000;
  // Supported rate ranges, both bounds inclusive, for both directions.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rates{{44100, 192000}};
  std::optional<BufferRange> buffer_range = BufferRange{16, 8192};
  std::uint32_t default_buffer = 512;
  SampleFormat format = SampleFormat::f32;
  // Formats a stream may be built with; others are refused like a platform would.
  std::vector<SampleFormat> accepts{SampleFormat::f32, SampleFormat::f64, SampleFormat::i32,
                                    SampleFormat::i16, SampleFormat::u16};
  bool readable = true;  // false: name and configuration cannot be read
};

enum class NullClock { timer, manual };

class NullHardware;
std::unique_ptr<Host> make_null_host();

class NullHardware {
 public:
  // The process's one set of null devices; starts with one default device.
  static NullHardware& instance();

  // Back to one default device, the timer clock and nothing queued. No stream may be open.
  void reset();
  void set_clock(NullClock clock);

  void add_device(NullDeviceSpec spec);
  // Unplugs a device: its started streams pause and report the loss to their error callback.
  void remove_device(std::string_view name);

  // Manual clock: plays every started stream for `cycles` buffer periods.
  void run(std::size_t cycles);

  // Queues captured samples (numbers in the device's format, interleaved) for the device's
  // input streams; a buffer with nothing queued captures zeros.
  void feed(std::string_view device, const std::vector<double>& samples);
  // Everything the device's output streams played since the last call, as numbers in the
  // device's format, interleaved.
  std::vector<double> take_played(std::string_view device);

  // The next buffer of the device's streams is reported late (an xrun).
  void inject_xrun(std::string_view device);
  // The next buffer of the device's streams has no usable timestamps: it is not passed on
  // and the error callback hears of it.
  void break_timestamps(std::string_view device);

  // Devices as the host lists them (internal to the driver layer).
  std::vector<NullDeviceSpec> specs() const;

  struct Impl;

 private:
  friend std::unique_ptr<Host> make_null_host();
  NullHardware();
  std::shared_ptr<Impl> impl_;
};

std::unique_ptr<Host> make_null_host();

}  // namespace io_driver
