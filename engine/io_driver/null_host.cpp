#include "engine/io_driver/null_host.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

namespace io_driver {

namespace {

constexpr std::string_view k_no_timestamps = "the stream could not work out the timestamps of a buffer";
// A resting stream plays one buffer at least this often, so that a change nobody rang the
// bell for is heard within this time.
constexpr std::chrono::milliseconds k_longest_rest{100};

// Whole runs of samples between doubles and the device's format: the format is looked at
// once per run, not once per sample, so that a cycle of many channels costs little more
// than the copy itself.
template <class T>
void null_put_run(void* buffer, std::size_t at, const double* from, std::size_t n) {
  T* out = static_cast<T*>(buffer) + at;
  std::size_t i = 0;
  if constexpr (std::is_same_v<T, float>) {
    // Four at a time with the compiler's vector types: the -O2 vectoriser leaves this loop
    // scalar, and float is what most tests capture.
    typedef double d4 __attribute__((vector_size(32)));
    typedef float f4 __attribute__((vector_size(16)));
    for (; i + 4 <= n; i += 4) {
      d4 d;
      std::memcpy(&d, from + i, sizeof d);
      const f4 f = __builtin_convertvector(d, f4);
      std::memcpy(out + i, &f, sizeof f);
    }
  }
  for (; i < n; ++i) out[i] = static_cast<T>(from[i]);
}
template <class T>
void null_fill_run(void* buffer, std::size_t at, double v, std::size_t n) {
  std::fill_n(static_cast<T*>(buffer) + at, n, static_cast<T>(v));
}
template <class T>
void null_get_run(const void* buffer, std::size_t n, double* to) {
  const T* in = static_cast<const T*>(buffer);
  for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<double>(in[i]);
}

// Calls f with a null pointer of the format's sample type.
template <class F>
void null_with_type(SampleFormat f, F&& fn) {
  switch (f) {
    case SampleFormat::i8:
      return fn(static_cast<std::int8_t*>(nullptr));
    case SampleFormat::i16:
      return fn(static_cast<std::int16_t*>(nullptr));
    case SampleFormat::i32:
      return fn(static_cast<std::int32_t*>(nullptr));
    case SampleFormat::i64:
      return fn(static_cast<std::int64_t*>(nullptr));
    case SampleFormat::u8:
      return fn(static_cast<std::uint8_t*>(nullptr));
    case SampleFormat::u16:
      return fn(static_cast<std::uint16_t*>(nullptr));
    case SampleFormat::u32:
      return fn(static_cast<std::uint32_t*>(nullptr));
    case SampleFormat::u64:
      return fn(static_cast<std::uint64_t*>(nullptr));
    case SampleFormat::f32:
      return fn(static_cast<float*>(nullptr));
    case SampleFormat::f64:
      return fn(static_cast<double*>(nullptr));
  }
}

// Samples `from` (n of them) into the buffer from sample `at` on.
void null_encode_run(SampleFormat f, void* buffer, std::size_t at, const double* from, std::size_t n) {
  null_with_type(f, [&]<class T>(T*) { null_put_run<T>(buffer, at, from, n); });
}
void null_fill_buffer(SampleFormat f, void* buffer, std::size_t at, double v, std::size_t n) {
  null_with_type(f, [&]<class T>(T*) { null_fill_run<T>(buffer, at, v, n); });
}
void null_decode_run(SampleFormat f, const void* buffer, std::size_t n, double* to) {
  null_with_type(f, [&]<class T>(T*) { null_get_run<T>(buffer, n, to); });
}

// A silent device buffer for unsigned formats sits at mid-scale, not at zero.
double silence(SampleFormat f) {
  switch (f) {
    case SampleFormat::u8:
      return 128.0;
    case SampleFormat::u16:
      return 32768.0;
    case SampleFormat::u32:
      return 2147483648.0;
    case SampleFormat::u64:
      return 9223372036854775808.0;
    default:
      return 0.0;
  }
}

class NullStream;

struct DeviceState {
  explicit DeviceState(NullDeviceSpec s) : spec(std::move(s)) {}
  NullDeviceSpec spec;
  // Queued capture: the samples from `captured_at` on are still to come. Consumed samples are
  // let go when more are fed, so that a cycle only reads and never frees.
  std::vector<double> captured;
  std::size_t captured_at = 0;
  // The same samples, encoded when they were fed in `encoded_as` (the device's format then).
  // A stream of that format hands its callback a whole buffer of them where they lie, as a
  // device hands over the memory it captured into; converting numbers to the device's format
  // is the test's feeding, not part of a device cycle.
  std::vector<unsigned char> encoded;
  SampleFormat encoded_as = SampleFormat::f32;
  std::vector<double> played;
  bool xrun = false;
  bool broken = false;
};

}  // namespace

// The unity build includes this source into another, and GCC takes an included file for a
// header: this file's own internal types as fields of its Impl then draw -Wsubobject-linkage,
// a warning meant for types that headers share between sources.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct NullHardware::Impl {
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::vector<DeviceState> devices;
  std::vector<NullStream*> streams;
  NullClock clock = NullClock::timer;

  DeviceState* find(std::string_view name) {
    for (auto& d : devices)
      if (d.spec.name == name) return &d;
    return nullptr;
  }
};
#pragma GCC diagnostic pop

namespace {

class NullStream final : public Stream {
 public:
  NullStream(std::shared_ptr<NullHardware::Impl> hw, std::string device, Direction direction,
             std::uint32_t channels, std::uint32_t rate, std::uint32_t frames, SampleFormat format,
             std::unique_ptr<StreamCallback> callback)
      : hw_(std::move(hw)),
        device_(std::move(device)),
        direction_(direction),
        channels_(channels),
        rate_(rate),
        frames_(frames),
        format_(format),
        callback_(std::move(callback)),
        buffer_(std::size_t(frames) * channels * format_bytes(format)) {
    std::lock_guard lock(hw_->mutex);
    hw_->streams.push_back(this);
  }

  ~NullStream() override {
    {
      std::lock_guard lock(hw_->mutex);
      playing_ = false;
      stop_ = true;
      hw_->streams.erase(std::find(hw_->streams.begin(), hw_->streams.end(), this));
    }
    wake_timer();
    if (timer_.joinable()) timer_.join();
  }

  util::Status play() override {
    {
      std::lock_guard lock(hw_->mutex);
      if (hw_->find(device_) == nullptr) return util::fail(std::string(k_stream_device_gone));
    }
    static_cast<void>(pause());  // ends a timer thread left over from an earlier start
    std::lock_guard lock(hw_->mutex);
    playing_ = true;
    if (hw_->clock == NullClock::timer && !timer_.joinable()) {
      stop_ = false;
      timer_ = std::thread([this] { timer_loop(); });
    }
    return {};
  }

  util::Status pause() override {
    {
      std::lock_guard lock(hw_->mutex);
      playing_ = false;
      stop_ = true;
    }
    wake_timer();
    if (timer_.joinable()) timer_.join();
    return {};
  }

  // Wakes the timer thread, at rest or between periods. Hardware lock held or not.
  void wake_timer() noexcept {
    hw_->wake.notify_all();
    if (util::StreamRest* rest = callback_->rest()) rest->bell.ring();
  }

  std::uint64_t xruns() const noexcept override { return xruns_.load(std::memory_order_relaxed); }
  std::uint32_t buffer_frames() const noexcept override { return frames_; }

  const std::string& device() const { return device_; }
  bool playing() const { return playing_; }

  // Pauses the stream and tells its callback that the device went away. Hardware lock held.
  void lose_locked() {
    playing_ = false;
    stop_ = true;
    callback_->error(k_device_gone);
    wake_timer();
  }

  // One buffer period. Hardware lock held: the platform's lock around every callback.
  void cycle_locked(DeviceState& dev) {
    const std::size_t n = std::size_t(frames_) * channels_;
    const std::int64_t now =
        std::int64_t(clock_frames_ * 1'000'000'000ull / std::max<std::uint32_t>(rate_, 1));
    const std::int64_t period =
        std::int64_t(std::uint64_t(frames_) * 1'000'000'000ull / std::max<std::uint32_t>(rate_, 1));
    clock_frames_ += frames_;
    if (dev.xrun) xruns_.fetch_add(1, std::memory_order_relaxed);
    if (dev.broken) {
      callback_->error(k_no_timestamps);
      return;
    }
    void* data = buffer_.data();
    if (direction_ == Direction::output) {
      null_fill_buffer(format_, data, 0, silence(format_), n);
      callback_->data(data, n, Instants{now, now + period});
      const std::size_t had = dev.played.size();
      dev.played.resize(had + n);
      null_decode_run(format_, data, n, dev.played.data() + had);
    } else {
      const std::size_t queued = std::min(n, dev.captured.size() - dev.captured_at);
      if (queued == n && dev.encoded_as == format_) {
        void* fed = dev.encoded.data() + dev.captured_at * format_bytes(format_);
        dev.captured_at += n;
        callback_->data(fed, n, Instants{now, now - period});
        return;
      }
      null_encode_run(format_, data, 0, dev.captured.data() + dev.captured_at, queued);
      dev.captured_at += queued;
      null_fill_buffer(format_, data, queued, silence(format_), n - queued);
      callback_->data(data, n, Instants{now, now - period});
    }
  }

 private:
  // One buffer per period on the steady clock. While the engine's output rests, the buffers
  // it would fill with unchanging silence are left out: the thread sleeps until the bell
  // rings (at most k_longest_rest, after which one buffer is played to look again), and goes
  // on at the period then due, its stream clock counting the periods it slept through.
  void timer_loop() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(std::uint64_t(frames_) * 1'000'000'000ull /
                                                 std::max<std::uint32_t>(rate_, 1));
    const auto start = clock::now();
    std::uint64_t periods = 0;  // periods begun since the start
    std::unique_lock lock(hw_->mutex);
    while (!stop_) {
      ++periods;
      if (hw_->wake.wait_until(lock, start + period * periods, [this] { return stop_; })) break;
      if (!playing_) continue;
      DeviceState* dev = hw_->find(device_);
      if (dev == nullptr) continue;
      cycle_locked(*dev);
      dev->played.clear();  // nobody listens to a timer-driven device
      dev->xrun = dev->broken = false;
      if (!may_rest(*dev)) continue;
      util::StreamRest* rest = callback_->rest();
      const std::uint64_t since = rest->holds();
      lock.unlock();
      rest->bell.wait_until(since, clock::now() + k_longest_rest);
      lock.lock();
      const auto slept = static_cast<std::uint64_t>((clock::now() - start) / period);
      if (slept > periods) {
        clock_frames_ += (slept - periods) * frames_;
        periods = slept;
      }
    }
  }

  // Whether the buffers to come may be left out: the engine's output rests, and nothing fed,
  // late or broken waits for this stream's next buffer. Hardware lock held.
  bool may_rest(const DeviceState& dev) const noexcept {
    const util::StreamRest* rest = callback_->rest();
    if (rest == nullptr || rest->holds() == util::StreamRest::k_awake) return false;
    if (dev.xrun || dev.broken) return false;
    return direction_ == Direction::output || dev.captured_at >= dev.captured.size();
  }

  std::shared_ptr<NullHardware::Impl> hw_;
  std::string device_;
  Direction direction_;
  std::uint32_t channels_;
  std::uint32_t rate_;
  std::uint32_t frames_;
  SampleFormat format_;
  std::unique_ptr<StreamCallback> callback_;
  std::vector<unsigned char> buffer_;
  std::uint64_t clock_frames_ = 0;
  bool playing_ = false;  // guarded by the hardware lock
  bool stop_ = false;     // guarded by the hardware lock
  std::atomic<std::uint64_t> xruns_{0};
  std::thread timer_;
};

// Wakes the resting streams of a device for what now waits for their next buffer.
// Hardware lock held.
void wake_streams_locked(NullHardware::Impl& hw, std::string_view device) {
  for (NullStream* s : hw.streams)
    if (s->device() == device) s->wake_timer();
}

std::uint32_t channels_of(const NullDeviceSpec& spec, Direction d) {
  return d == Direction::input ? spec.input_channels : spec.output_channels;
}

class NullDevice final : public Device {
 public:
  NullDevice(std::shared_ptr<NullHardware::Impl> hw, std::string name)
      : hw_(std::move(hw)), name_(std::move(name)) {}

  util::Result<std::string> name() const override {
    auto spec = lookup();
    if (!spec) return util::fail(spec.error());
    return spec->name;
  }

  util::Result<DefaultConfig> default_config(Direction d) const override {
    auto spec = lookup();
    if (!spec) return util::fail(spec.error());
    if (channels_of(*spec, d) == 0) return util::fail(std::string(k_stream_type_unsupported));
    return DefaultConfig{channels_of(*spec, d), spec->default_rate, spec->buffer_range, spec->format};
  }

  util::Result<std::vector<ConfigRange>> supported_ranges(Direction d) const override {
    auto spec = lookup();
    if (!spec) return util::fail(spec.error());
    std::vector<ConfigRange> out;
    if (channels_of(*spec, d) == 0) return out;
    for (const auto& [lo, hi] : spec->rates)
      out.push_back(ConfigRange{channels_of(*spec, d), lo, hi, spec->buffer_range, spec->format});
    return out;
  }

  util::Result<std::unique_ptr<Stream>> build_stream(
      Direction d, const StreamConfig& config, SampleFormat format,
      std::unique_ptr<StreamCallback> callback) const override {
    auto spec = lookup();
    if (!spec) return util::fail(spec.error());
    const std::uint32_t channels = channels_of(*spec, d);
    bool ok = channels > 0 && config.channels >= 1 && config.channels <= channels &&
              std::find(spec->accepts.begin(), spec->accepts.end(), format) != spec->accepts.end() &&
              std::any_of(spec->rates.begin(), spec->rates.end(), [&](const auto& r) {
                return r.first <= config.sample_rate && config.sample_rate <= r.second;
              });
    std::uint32_t frames = spec->default_buffer;
    if (config.buffer_size) {
      frames = *config.buffer_size;
      if (frames == 0 ||
          (spec->buffer_range && (frames < spec->buffer_range->min || frames > spec->buffer_range->max)))
        ok = false;
    }
    if (!ok) return util::fail(std::string(k_stream_type_unsupported));
    return std::unique_ptr<Stream>(std::make_unique<NullStream>(
        hw_, spec->name, d, config.channels, config.sample_rate, frames, format, std::move(callback)));
  }

 private:
  util::Result<NullDeviceSpec> lookup() const {
    std::lock_guard lock(hw_->mutex);
    DeviceState* dev = hw_->find(name_);
    if (dev == nullptr) return util::fail(std::string(k_device_gone));
    if (!dev->spec.readable)
      return util::fail(std::string(k_backend_error_prefix) + "the device does not answer");
    return dev->spec;
  }

  std::shared_ptr<NullHardware::Impl> hw_;
  std::string name_;
};

class NullHost final : public Host {
 public:
  explicit NullHost(std::shared_ptr<NullHardware::Impl> hw) : hw_(std::move(hw)) {}

  std::string_view id() const override { return k_null_driver_id; }

  util::Result<std::vector<std::shared_ptr<Device>>> devices() const override {
    std::vector<std::shared_ptr<Device>> out;
    for (const auto& name : names()) out.push_back(std::make_shared<NullDevice>(hw_, name));
    return out;
  }

  std::shared_ptr<Device> default_output() const override { return first_with(Direction::output); }
  std::shared_ptr<Device> default_input() const override { return first_with(Direction::input); }

 private:
  std::vector<std::string> names() const {
    std::lock_guard lock(hw_->mutex);
    std::vector<std::string> out;
    for (const auto& d : hw_->devices) out.push_back(d.spec.name);
    return out;
  }

  std::shared_ptr<Device> first_with(Direction dir) const {
    std::lock_guard lock(hw_->mutex);
    for (const auto& d : hw_->devices)
      if (channels_of(d.spec, dir) > 0) return std::make_shared<NullDevice>(hw_, d.spec.name);
    return nullptr;
  }

  std::shared_ptr<NullHardware::Impl> hw_;
};

}  // namespace

NullHardware::NullHardware() : impl_(std::make_shared<Impl>()) {
  impl_->devices.emplace_back(NullDeviceSpec{});
}

NullHardware& NullHardware::instance() {
  static NullHardware* hw = new NullHardware();  // outlives every stream, even at exit
  return *hw;
}

void NullHardware::reset() {
  std::lock_guard lock(impl_->mutex);
  impl_->devices.clear();
  impl_->devices.emplace_back(NullDeviceSpec{});
  impl_->clock = NullClock::timer;
}

void NullHardware::set_clock(NullClock clock) {
  std::lock_guard lock(impl_->mutex);
  impl_->clock = clock;
}

void NullHardware::add_device(NullDeviceSpec spec) {
  std::lock_guard lock(impl_->mutex);
  if (DeviceState* d = impl_->find(spec.name)) {
    d->spec = std::move(spec);
    return;
  }
  impl_->devices.emplace_back(std::move(spec));
}

void NullHardware::remove_device(std::string_view name) {
  std::lock_guard lock(impl_->mutex);
  auto it = std::find_if(impl_->devices.begin(), impl_->devices.end(),
                         [&](const DeviceState& d) { return d.spec.name == name; });
  if (it == impl_->devices.end()) return;
  impl_->devices.erase(it);
  for (auto* s : impl_->streams)
    if (s->device() == name) s->lose_locked();
  impl_->wake.notify_all();
}

void NullHardware::run(std::size_t cycles) {
  std::lock_guard lock(impl_->mutex);
  for (std::size_t c = 0; c < cycles; ++c) {
    for (auto* s : impl_->streams) {
      if (!s->playing()) continue;
      if (DeviceState* dev = impl_->find(s->device())) s->cycle_locked(*dev);
    }
    for (auto& d : impl_->devices) d.xrun = d.broken = false;
  }
}

void NullHardware::feed(std::string_view device, const std::vector<double>& samples) {
  std::lock_guard lock(impl_->mutex);
  if (DeviceState* d = impl_->find(device)) {
    d->captured.erase(d->captured.begin(), d->captured.begin() + std::ptrdiff_t(d->captured_at));
    d->encoded.erase(d->encoded.begin(),
                     d->encoded.begin() + std::ptrdiff_t(d->captured_at * format_bytes(d->encoded_as)));
    d->captured_at = 0;
    // What is still queued is encoded anew when the device's format changed since.
    const std::size_t from = d->encoded_as == d->spec.format ? d->captured.size() : 0;
    d->encoded_as = d->spec.format;
    d->captured.insert(d->captured.end(), samples.begin(), samples.end());
    d->encoded.resize(d->captured.size() * format_bytes(d->encoded_as));
    null_encode_run(d->encoded_as, d->encoded.data(), from, d->captured.data() + from,
                    d->captured.size() - from);
    wake_streams_locked(*impl_, device);
  }
}

std::vector<double> NullHardware::take_played(std::string_view device) {
  std::lock_guard lock(impl_->mutex);
  DeviceState* d = impl_->find(device);
  if (d == nullptr) return {};
  // A copy, so that the device keeps its room for what it plays next.
  std::vector<double> out = d->played;
  d->played.clear();
  return out;
}

void NullHardware::inject_xrun(std::string_view device) {
  std::lock_guard lock(impl_->mutex);
  if (DeviceState* d = impl_->find(device)) {
    d->xrun = true;
    wake_streams_locked(*impl_, device);
  }
}

void NullHardware::break_timestamps(std::string_view device) {
  std::lock_guard lock(impl_->mutex);
  if (DeviceState* d = impl_->find(device)) {
    d->broken = true;
    wake_streams_locked(*impl_, device);
  }
}

std::vector<NullDeviceSpec> NullHardware::specs() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<NullDeviceSpec> out;
  for (const auto& d : impl_->devices) out.push_back(d.spec);
  return out;
}

std::unique_ptr<Host> make_null_host() { return std::make_unique<NullHost>(NullHardware::instance().impl_); }

}  // namespace io_driver
