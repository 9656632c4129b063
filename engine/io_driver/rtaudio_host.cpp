#include <RtAudio.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "engine/io_driver/alsa_probe.h"
#include "engine/io_driver/jack_probe.h"
#include "engine/io_driver/output_stream.h"
#include "engine/io_driver/platform_hosts.h"
#include "engine/util/ascii.h"

// The RtAudio side of the device layer: ALSA, PulseAudio and JACK. RtAudio reports a
// device per index with its channels, discrete rates and native formats; it says nothing
// of buffer-size ranges, so those stay unspecified, and each rate is a range of its own.

namespace io_driver {
namespace {

// Realtime priority of the callback thread: above ordinary and most system threads, below
// the top of the range that the kernel's own urgent work and a sound server may take.
constexpr int k_callback_priority = 70;

bool pulse_server_reachable() {
  if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') return true;
  std::error_code ec;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
    if (std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", ec)) return true;
  return std::filesystem::exists("/run/user/" + std::to_string(::getuid()) + "/pulse/native", ec) ||
         std::filesystem::exists("/var/run/pulse/native", ec);
}

struct ApiName {
  RtAudio::Api api;
  std::string_view id;
  std::string_view name;
};
constexpr ApiName k_apis[] = {
    {RtAudio::UNIX_JACK, "jack", "JACK"},
    {RtAudio::LINUX_PULSE, "pulse", "PulseAudio"},
    {RtAudio::LINUX_ALSA, "alsa", "ALSA"},
};

bool available(RtAudio::Api api) {
  switch (api) {
    case RtAudio::UNIX_JACK:
      return jack_server_running();
    case RtAudio::LINUX_PULSE:
      return pulse_server_reachable();
    default:
      return true;
  }
}

// The device's own format for the default configuration: the first one it has of the
// formats our streams can take, best first. 24-bit devices are fed 32-bit integers, which
// RtAudio narrows.
SampleFormat native_format(RtAudioFormat formats) {
  if (formats & RTAUDIO_FLOAT32) return SampleFormat::f32;
  if (formats & (RTAUDIO_SINT32 | RTAUDIO_SINT24)) return SampleFormat::i32;
  if (formats & RTAUDIO_SINT16) return SampleFormat::i16;
  if (formats & RTAUDIO_FLOAT64) return SampleFormat::f64;
  if (formats & RTAUDIO_SINT8) return SampleFormat::i8;
  return SampleFormat::f32;
}

std::string describe(const RtAudioError& e) {
  const std::string l = util::ascii_lower(e.getMessage());
  if (e.getType() == RtAudioError::INVALID_DEVICE || l.find("no such device") != std::string::npos)
    return std::string(k_device_gone);
  if (l.find("support") != std::string::npos || e.getType() == RtAudioError::INVALID_PARAMETER)
    return std::string(k_stream_type_unsupported);
  return std::string(k_backend_error_prefix) + e.getMessage();
}

bool looks_lost(const std::string& text) {
  const std::string l = util::ascii_lower(text);
  return l.find("no such device") != std::string::npos || l.find("disconnected") != std::string::npos ||
         l.find("shutting down") != std::string::npos;
}

class RtStream;
// The stream whose callback or start runs on this thread: RtAudio's error callback carries
// no user pointer, and each RtAudio stream has a thread of its own.
thread_local RtStream* t_current = nullptr;

class RtStream final : public Stream {
 public:
  RtStream(RtAudio::Api api, Direction direction, std::uint32_t channels,
           std::unique_ptr<StreamCallback> callback)
      : rt_(std::make_unique<RtAudio>(api)),
        direction_(direction),
        channels_(channels),
        callback_(std::move(callback)) {
    rt_->showWarnings(false);
  }

  ~RtStream() override {
    t_current = this;
    try {
      if (rt_->isStreamRunning()) rt_->abortStream();
      if (rt_->isStreamOpen()) rt_->closeStream();
    } catch (const std::exception&) {
    }
    t_current = nullptr;
    rt_.reset();
  }

  util::Status open(unsigned device, std::uint32_t rate, std::uint32_t frames, RtAudioFormat format) {
    RtAudio::StreamParameters params;
    params.deviceId = device;
    params.nChannels = channels_;
    RtAudio::StreamOptions options;
    options.streamName = "tembrix";
    // The callback thread asks for realtime scheduling, as a device's own I/O thread has it
    // elsewhere, so that ordinary load cannot preempt a block; where the system does not
    // allow it, RtAudio starts the thread with normal scheduling instead.
    options.flags |= RTAUDIO_SCHEDULE_REALTIME;
    options.priority = k_callback_priority;
    frames_ = frames;
    try {
      rt_->openStream(direction_ == Direction::output ? &params : nullptr,
                      direction_ == Direction::input ? &params : nullptr, format, rate, &frames_,
                      &RtStream::on_data, this, &options, &RtStream::on_error);
      const double latency_frames = double(rt_->getStreamLatency());
      const double actual_rate = double(rt_->getStreamSampleRate());
      latency_ns_ = actual_rate > 0 ? std::int64_t(latency_frames * 1e9 / actual_rate) : 0;
    } catch (const RtAudioError& e) {
      return util::fail(describe(e));
    } catch (const std::exception& e) {
      return util::fail(std::string(k_backend_error_prefix) + e.what());
    }
    return {};
  }

  util::Status play() override { return control(true); }
  util::Status pause() override { return control(false); }
  std::uint64_t xruns() const noexcept override { return xruns_.load(std::memory_order_relaxed); }
  std::uint32_t buffer_frames() const noexcept override { return frames_; }

 private:
  util::Status control(bool start) {
    t_current = this;
    starting_ = true;
    control_error_.clear();
    try {
      if (start && !rt_->isStreamRunning()) rt_->startStream();
      // Abort rather than stop: a stop drains the device first, and RtAudio's JACK stop
      // waits on a condition with its mutex not held, which can hang.
      if (!start && rt_->isStreamRunning()) rt_->abortStream();
    } catch (const RtAudioError& e) {
      control_error_ = e.getMessage();
    } catch (const std::exception& e) {
      control_error_ = e.what();
    }
    starting_ = false;
    t_current = nullptr;
    if (control_error_.empty()) return {};
    if (looks_lost(control_error_)) return util::fail(std::string(k_stream_device_gone));
    return util::fail(std::string(k_backend_error_prefix) + control_error_);
  }

  static int on_data(void* out, void* in, unsigned frames, double time, RtAudioStreamStatus status,
                     void* user) noexcept {
    auto* self = static_cast<RtStream*>(user);
    t_current = self;
    if (status & (RTAUDIO_OUTPUT_UNDERFLOW | RTAUDIO_INPUT_OVERFLOW))
      self->xruns_.fetch_add(1, std::memory_order_relaxed);
    const std::size_t n = std::size_t(frames) * self->channels_;
    if (self->lost_.load(std::memory_order_acquire)) return 2;  // abort: the device is gone
    const std::int64_t now = std::llround(time * 1e9);
    if (self->direction_ == Direction::output) {
      self->callback_->data(out, n, Instants{now, now + self->latency_ns_});
    } else {
      self->callback_->data(in, n, Instants{now, now - self->latency_ns_});
    }
    return 0;
  }

  static void on_error(RtAudioError::Type type, const std::string& text) {
    RtStream* self = t_current;
    if (self == nullptr) {
      report_stream_error(Direction::output, text);
      return;
    }
    if (self->starting_) {
      self->control_error_ = text;
      return;
    }
    if (type == RtAudioError::DEBUG_WARNING) return;
    std::lock_guard lock(self->error_mutex_);
    if (looks_lost(text)) {
      // RtAudio has already stopped the stream for a non-warning error; a warning leaves it
      // running, so the next callback aborts it.
      self->lost_.store(true, std::memory_order_release);
      self->callback_->error(k_device_gone);
      return;
    }
    self->callback_->error(text);
  }

  std::unique_ptr<RtAudio> rt_;
  Direction direction_;
  std::uint32_t channels_;
  std::unique_ptr<StreamCallback> callback_;
  unsigned frames_ = 0;
  std::int64_t latency_ns_ = 0;
  std::atomic<std::uint64_t> xruns_{0};
  std::atomic<bool> lost_{false};
  std::mutex error_mutex_;
  bool starting_ = false;
  std::string control_error_;
};

class RtDevice final : public Device {
 public:
  RtDevice(RtAudio::Api api, RtAudio::DeviceInfo info) : api_(api), info_(std::move(info)) {}

  util::Result<std::string> name() const override {
    if (!info_.probed)
      return util::fail(std::string(k_backend_error_prefix) + "the device could not be probed");
    return info_.name;
  }

  util::Result<DefaultConfig> default_config(Direction d) const override {
    if (!info_.probed)
      return util::fail(std::string(k_backend_error_prefix) + "the device could not be probed");
    const std::uint32_t channels = channels_of(d);
    if (channels == 0 || info_.sampleRates.empty()) return util::fail(std::string(k_stream_type_unsupported));
    return DefaultConfig{channels, default_rate(), std::nullopt, native_format(info_.nativeFormats)};
  }

  util::Result<std::vector<ConfigRange>> supported_ranges(Direction d) const override {
    if (!info_.probed)
      return util::fail(std::string(k_backend_error_prefix) + "the device could not be probed");
    std::vector<ConfigRange> out;
    const std::uint32_t channels = channels_of(d);
    if (channels == 0) return out;
    for (unsigned rate : info_.sampleRates)
      out.push_back(ConfigRange{channels, rate, rate, std::nullopt, native_format(info_.nativeFormats)});
    return out;
  }

  util::Result<std::unique_ptr<Stream>> build_stream(
      Direction d, const StreamConfig& config, SampleFormat format,
      std::unique_ptr<StreamCallback> callback) const override {
    RtAudioFormat rt_format = 0;
    switch (format) {
      case SampleFormat::f32:
        rt_format = RTAUDIO_FLOAT32;
        break;
      case SampleFormat::f64:
        rt_format = RTAUDIO_FLOAT64;
        break;
      case SampleFormat::i32:
        rt_format = RTAUDIO_SINT32;
        break;
      case SampleFormat::i16:
        rt_format = RTAUDIO_SINT16;
        break;
      default:
        return util::fail(std::string(k_stream_type_unsupported));
    }
    try {
      auto stream = std::make_unique<RtStream>(api_, d, config.channels, std::move(callback));
      // Device numbers move when devices come and go; the name is what was chosen.
      auto index = find_index();
      if (!index) return util::fail(std::string(k_device_gone));
      // RtAudio has no "device default" of its own; 512 frames is a safe middle.
      const std::uint32_t frames = config.buffer_size.value_or(512);
      if (auto ok = stream->open(*index, config.sample_rate, frames, rt_format); !ok)
        return util::fail(ok.error());
      return std::unique_ptr<Stream>(std::move(stream));
    } catch (const RtAudioError& e) {
      return util::fail(describe(e));
    } catch (const std::exception& e) {
      return util::fail(std::string(k_backend_error_prefix) + e.what());
    }
  }

 private:
  std::uint32_t channels_of(Direction d) const {
    return d == Direction::input ? info_.inputChannels : info_.outputChannels;
  }

  std::uint32_t default_rate() const {
    if (info_.preferredSampleRate != 0) return info_.preferredSampleRate;
    for (unsigned r : info_.sampleRates)
      if (r == 48000) return r;
    return info_.sampleRates.front();
  }

  std::optional<unsigned> find_index() const {
    RtAudio rt(api_);
    rt.showWarnings(false);
    const unsigned n = rt.getDeviceCount();
    for (unsigned i = 0; i < n; ++i)
      if (rt.getDeviceInfo(i).name == info_.name) return i;
    return std::nullopt;
  }

  RtAudio::Api api_;
  RtAudio::DeviceInfo info_;
};

class RtHost final : public Host {
 public:
  RtHost(RtAudio::Api api, std::string_view id) : api_(api), id_(id) {}

  std::string_view id() const override { return id_; }

  util::Result<std::vector<std::shared_ptr<Device>>> devices() const override {
    try {
      RtAudio rt(api_);
      rt.showWarnings(false);
      std::vector<std::shared_ptr<Device>> out;
      const unsigned n = rt.getDeviceCount();
      for (unsigned i = 0; i < n; ++i) out.push_back(std::make_shared<RtDevice>(api_, info(rt, i)));
      return out;
    } catch (const RtAudioError& e) {
      return util::fail(std::string(k_backend_error_prefix) + e.getMessage());
    } catch (const std::exception& e) {
      return util::fail(std::string(k_backend_error_prefix) + e.what());
    }
  }

  std::shared_ptr<Device> default_output() const override { return default_device(Direction::output); }
  std::shared_ptr<Device> default_input() const override { return default_device(Direction::input); }

 private:
  // A device that cannot be probed is still listed, unprobed, and left out by the catalogue.
  static RtAudio::DeviceInfo info(RtAudio& rt, unsigned i) {
    try {
      return rt.getDeviceInfo(i);
    } catch (const std::exception&) {
      return RtAudio::DeviceInfo{};
    }
  }

  std::shared_ptr<Device> default_device(Direction d) const {
    try {
      RtAudio rt(api_);
      rt.showWarnings(false);
      if (rt.getDeviceCount() == 0) return nullptr;
      const unsigned i = d == Direction::output ? rt.getDefaultOutputDevice() : rt.getDefaultInputDevice();
      RtAudio::DeviceInfo found = rt.getDeviceInfo(i);
      if (!found.probed || (d == Direction::output ? found.outputChannels : found.inputChannels) == 0)
        return nullptr;
      return std::make_shared<RtDevice>(api_, std::move(found));
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  RtAudio::Api api_;
  std::string_view id_;
};

}  // namespace

std::vector<Driver> rtaudio_drivers() {
  quiet_alsa();
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  std::vector<Driver> out;
  for (RtAudio::Api api : compiled)
    for (const ApiName& a : k_apis)
      if (a.api == api && available(api)) out.push_back(Driver{a.id, a.name});
  return out;
}

util::Result<std::unique_ptr<Host>> open_rtaudio_host(const Driver& driver) {
  quiet_alsa();
  for (const ApiName& a : k_apis)
    if (a.id == driver.id) {
      if (!available(a.api))
        return util::fail(std::string(k_backend_error_prefix) + std::string(a.name) + " is not running");
      return std::unique_ptr<Host>(std::make_unique<RtHost>(a.api, a.id));
    }
  return util::fail(std::string(k_backend_error_prefix) + "no such audio driver in this build");
}

}  // namespace io_driver
