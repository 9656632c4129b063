/*
 * Opens and swaps the audio streams and keeps the MIDI connections matched to the sources that are
 * present. A configuration request is completed from the last answer, the running streams stop,
 * the output opens and fixes the rate, and the input then follows that rate or is converted to it.
 * The resulting JSON is both the reply and the memory that fills the next request's gaps, so it is
 * replaced only on success. MIDI takes its own path: polling notices a change, and a sync drops
 * dead connections before it opens new ones.
 */
#include "engine/io/io_state.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/engine/io_shared.h"
#include "engine/io/kontrol.h"
#include "engine/io/kontrol_link.h"
#include "engine/io/output_state.h"
#include "engine/io_driver/driver.h"
#include "engine/io_driver/input_stream.h"
#include "engine/io_driver/io_fail.h"
#include "engine/io_driver/jack_probe.h"
#include "engine/io_driver/midi.h"
#include "engine/io_driver/output_stream.h"
#include "engine/midi_in/input.h"
#include "engine/midi_route/route.h"
#include "engine/util/ascii.h"

namespace io {
namespace {

using nlohmann::json;

// Yields nothing for a missing key, another type or a non-object. The last case matters because
// the current configuration is JSON null until a configure has succeeded.
std::optional<std::string> string_of(const json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The type check lets "buffer_size" hold the text "device default": it reads as absent here, and
// configure then asks for 256 frames.
std::optional<std::uint32_t> unsigned_of(const json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_unsigned()) return std::nullopt;
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

// A device whose default configuration cannot be read counts as incapable, just like one with zero
// channels.
bool capable(const io_driver::Device& device, io_driver::Direction direction) {
  auto config = device.default_config(direction);
  return config && config->channels > 0;
}

// The first device of `direction` with that name.
util::Result<std::shared_ptr<io_driver::Device>> find_device(const io_driver::Host& host,
                                                             std::string_view name,
                                                             io_driver::Direction direction) {
  // Two different misses: a failed listing is an error, while a name that matches nothing is a
  // success holding a null pointer. Callers must test both.
  auto devices = host.devices();
  if (!devices) return util::fail(devices.error());
  for (const auto& d : *devices) {
    auto n = d->name();
    // The direction is part of the match, so an output-only device does not hide an input device
    // of the same name. Devices with unreadable names are passed over.
    if (n && *n == name && capable(*d, direction)) return d;
  }
  return std::shared_ptr<io_driver::Device>();
}

// An unreadable name becomes empty text, so it cannot fail an opening that would otherwise work.
std::string name_of(const io_driver::Device& device) {
  auto n = device.name();
  return n ? *n : std::string();
}

// The output as opened: its stream and the format it runs at.
struct OpenedOutput {
  std::unique_ptr<io_driver::Stream> stream;
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  io_driver::SampleFormat format = io_driver::SampleFormat::f32;
  bool device_default_buffer = false;  // the asked buffer was refused; the device's own plays
};

// The output attempt at the wanted rate when the device supports it, else its own; the asked
// buffer, else the device's default. Publishes the rate before the stream starts.
util::Result<OpenedOutput> open_output(io_driver::Device& out_dev, const std::shared_ptr<Shared>& shared,
                                       std::optional<std::uint32_t> wanted, std::uint32_t buffer) {
  using io_driver::Direction;
  OpenedOutput out;
  auto config = out_dev.default_config(Direction::output);
  if (!config) return util::fail(config.error());
  out.channels = config->channels;
  out.format = config->format;
  out.rate = config->sample_rate;
  if (wanted) {
    // The wanted rate is taken if one supported range contains it, ends included. With a default
    // of 44100 and one range of 44100 to 96000, a wish for 48000 gives 48000, and a wish for
    // 192000 stays at 44100. If the ranges cannot be read, the default stays too.
    if (auto ranges = out_dev.supported_ranges(Direction::output)) {
      for (const auto& r : *ranges) {
        if (r.min_rate <= *wanted && *wanted <= r.max_rate) {
          out.rate = *wanted;
          break;
        }
      }
    }
  }
  shared->sample_rate.store(out.rate, std::memory_order_release);
  io_driver::StreamConfig sc{out.channels, out.rate, buffer};
  auto stream = io_driver::build_output(out_dev, sc, out.format, OutputState::create(shared, out.channels),
                                        io_driver::cells_of(shared));
  if (!stream) {
    // The second try drops only the buffer size; rate, channels and format stay. It needs a new
    // OutputState because the first one was handed to the failed build.
    sc.buffer_size.reset();
    stream = io_driver::build_output(out_dev, sc, out.format, OutputState::create(shared, out.channels),
                                     io_driver::cells_of(shared));
    if (!stream) return util::fail(io_driver::io_fail::cannot_open_output(stream.error()));
    out.device_default_buffer = true;
  }
  // On failure the local stream is destroyed on return, so the caller only ever receives a playing
  // one.
  if (auto played = (*stream)->play(); !played)
    return util::fail(io_driver::io_fail::cannot_start_output(played.error()));
  out.stream = std::move(*stream);
  return out;
}

// The input attempt's outcome: a started stream, or the reason there is none.
struct OpenedInput {
  std::unique_ptr<io_driver::Stream> stream;
  json error = nullptr;           // "input_error"
  json converted_from = nullptr;  // the device's rate when it is converted to the output's
  json name = nullptr;            // the device's name once it plays
};

// Opens the input at the output's rate, or at the device's own rate converted to it. Once it
// plays, installs its ring ends and channel count into the shared state.
OpenedInput open_input(io_driver::Device& in_dev, const std::shared_ptr<Shared>& shared, std::uint32_t rate,
                       std::uint32_t buffer) {
  Shared& sh = *shared;
  OpenedInput in;
  const std::string in_name = name_of(in_dev);
  auto config = in_dev.default_config(io_driver::Direction::input);
  if (!config) {
    in.error = io_driver::io_fail::input_unavailable(config.error());
    return in;
  }
  const std::uint32_t c = config->channels;
  // The rings are sized for at most k_max_input_channels, while the stream itself opens with all c
  // channels of the device.
  const std::size_t t = std::min<std::uint32_t>(c, io_driver::k_max_input_channels);
  // Sizes are counted in samples at the output's rate: stereo at 48000 asks for 2 * 48000 * 2 =
  // 192000 floats, two seconds, and the recording ring for twice that.
  auto [in_tx, in_rx] = util::make_ring<float>(t * std::size_t(rate) * 2);
  auto [rec_tx, rec_rx] = util::make_ring<float>(t * std::size_t(rate) * 4);
  auto stream =
      io_driver::build_input(in_dev, io_driver::StreamConfig{c, rate, buffer}, config->format,
                             std::make_unique<io_driver::DirectInput>(io_driver::cells_of(shared), in_tx, c));
  const std::uint32_t dev_rate = config->sample_rate;
  // The direct attempt asked for the output's rate. A converted attempt follows only if the
  // device's own rate is known and different, for example a 44100 microphone beside a 48000
  // output.
  if (!stream && dev_rate != rate && dev_rate != 0) {
    // The first ring's writing end already went to the failed DirectInput, so the converter gets a
    // new pair. Both ends must be replaced together, or reader and writer would sit on different
    // rings.
    auto fresh = util::make_ring<float>(t * std::size_t(rate) * 2);
    in_tx = fresh.first;
    in_rx = fresh.second;
    io_driver::io_fail::RateConverter converter(in_tx, dev_rate, std::max<std::uint32_t>(rate, 1), c);
    // The stream runs at the device's rate and leaves the buffer size to the device, since the
    // requested size was meant for the output's rate.
    stream = io_driver::build_input(
        in_dev, io_driver::StreamConfig{c, dev_rate, std::nullopt}, config->format,
        std::make_unique<io_driver::ConvertingInput>(io_driver::cells_of(shared), c, converter));
    in.converted_from = dev_rate;
  }
  // A failed build and a failed start merge into one status, so both are reported the same way
  // below.
  util::Status started = stream ? (*stream)->play() : util::Status(util::fail(stream.error()));
  if (!started) {
    in.error = io_driver::io_fail::friendly_input(started.error(), in_name, rate);
    // Cleared because no conversion is running; otherwise the answer would name a rate for an
    // input that does not exist.
    in.converted_from = nullptr;
    return in;
  }
  in.stream = std::move(*stream);
  {
    // The ring ends are installed only after the stream plays, each under its own mutex. The
    // channel count is stored last, so a reader that acquires a nonzero count finds the rings
    // already in place.
    std::lock_guard lock(sh.input_rx.mutex);
    sh.input_rx.value = in_rx;
  }
  {
    std::lock_guard lock(sh.rec_tx.mutex);
    sh.rec_tx.value = rec_tx;
  }
  {
    std::lock_guard lock(sh.rec_rx.mutex);
    sh.rec_rx.value = rec_rx;
  }
  sh.input_channels.store(t, std::memory_order_release);
  in.name = in_name;
  return in;
}

}  // namespace

// Two sources called "Keys" become "Keys" and "Keys 2". The result has the same length and order
// as the input, which sync_midi relies on when it pairs both lists by index.
std::vector<std::string> unique_source_names(const std::vector<std::string>& display_names) {
  std::vector<std::string> out;
  std::map<std::string, std::size_t, std::less<>> seen;
  for (const std::string& name : display_names) {
    // A keyboard's DAW port speaks only to its link and is never listed: it keeps its name.
    if (kontrol::is_daw_port(name)) {
      out.push_back(name);
      continue;
    }
    const std::size_t k = ++seen[name];
    out.push_back(k == 1 ? name : name + " " + std::to_string(k));
  }
  return out;
}

// The configuration starts as JSON null, which marks that nothing has been opened yet. It sits
// behind a pointer because the header only forward-declares the JSON type.
IoState::IoState(std::shared_ptr<Shared> shared, std::shared_ptr<kontrol::Link> link)
    : shared_(std::move(shared)), link_(std::move(link)), current_(std::make_unique<json>()) {}

IoState::~IoState() {
  stop_streams();
  // The link is detached while the DAW port's connection still exists; clearing the list first
  // would also lose the flag that tells whether one was there.
  if (std::any_of(midi_.begin(), midi_.end(), [](const MidiConnection& c) { return c.daw; })) link_->detach();
  midi_.clear();
}

// The reference points at the object that a successful configure overwrites, so a caller that
// needs the old value afterwards must copy it.
const json& IoState::current() const { return *current_; }

std::string IoState::current_driver() const {
  if (auto d = string_of(*current_, "driver")) return *d;
  return std::string(io_driver::default_driver_id());
}

// May be called repeatedly, as a dropped stream leaves a null pointer. A failed pause is ignored
// because the stream is destroyed right after it.
void IoState::stop_streams() {
  if (output_) {
    (void)output_->pause();
    output_.reset();
  }
  if (input_) {
    (void)input_->pause();
    input_.reset();
  }
}

util::Result<io_driver::Host*> IoState::host(std::string_view driver_id) {
  // The lower-cased id is the cache key, so spellings that differ only in case share one host.
  const std::string id = util::ascii_lower(driver_id);
  if (auto it = hosts_.find(id); it != hosts_.end()) return it->second.get();
  if (!io_driver::find(id)) {
    std::vector<std::string_view> ids;
    for (const auto& d : io_driver::drivers()) ids.push_back(d.id);
    return util::fail(io_driver::io_fail::unknown_driver(driver_id, ids));
  }
  // A failed opening is not cached, so the next call tries again.
  auto opened = io_driver::open_host(id);
  if (!opened) return util::fail(opened.error());
  // hosts_ keeps ownership and drops no entry before the IoState goes, so the raw pointer stays
  // valid as the map grows.
  io_driver::Host* raw = opened->get();
  hosts_.emplace(id, std::move(*opened));
  return raw;
}

util::Result<json> IoState::configure(const AudioConfig& request) {
  using io_driver::Direction;
  const json& prev = *current_;
  const std::string driver = request.driver ? util::ascii_lower(*request.driver) : current_driver();
  const bool same_driver = driver == current_driver();
  std::optional<std::string> output_name = request.output;
  std::optional<std::string> input_name = request.input;
  // Device names carry over only within the same driver, as another driver need not know them. The
  // buffer size and sample rate carry over in either case.
  if (same_driver) {
    if (!output_name) output_name = string_of(prev, "output");
    if (!input_name) input_name = string_of(prev, "input");
  }
  std::uint32_t buffer =
      request.buffer_size ? *request.buffer_size : unsigned_of(prev, "buffer_size").value_or(256);
  // Out-of-range sizes are moved to the nearest limit rather than refused: 16 becomes 32 and 10000
  // becomes 4096.
  buffer = std::clamp<std::uint32_t>(buffer, 32, 4096);

  // From here on a failure leaves nothing playing, while current_ still describes the earlier
  // setup. IoServer uses that to reopen the previous devices.
  stop_streams();
  Shared& sh = *shared_;
  sh.output_open.store(false, std::memory_order_release);
  {
    std::lock_guard lock(sh.input_rx.mutex);
    sh.input_rx.value.reset();
  }

  auto h = host(driver);
  if (!h) return util::fail(h.error());
  io_driver::Host& hst = **h;

  std::shared_ptr<io_driver::Device> out_dev;
  if (output_name) {
    // A listing failure already reads as the backend's error.
    auto found = find_device(hst, *output_name, Direction::output);
    if (!found) {
      return util::fail(io_driver::io_fail::friendly(found.error(), *output_name));
    }
    out_dev = *found;
  }
  // Reached when no output was named or the named one is not there: the driver's default output
  // takes over.
  if (!out_dev) out_dev = hst.default_output();
  if (!out_dev) return util::fail(std::string(io_driver::io_fail::k_no_output_device));
  const std::string out_name = name_of(*out_dev);

  // The output attempt: any failure reads as a sentence naming the device.
  std::optional<std::uint32_t> wanted = request.sample_rate;
  // This is the last read of prev, which refers to the very object that the answer overwrites at
  // the end.
  if (!wanted) wanted = unsigned_of(prev, "sample_rate");
  auto opened = open_output(*out_dev, shared_, wanted, buffer);
  if (!opened) return util::fail(io_driver::io_fail::friendly(opened.error(), out_name));
  output_ = std::move(opened->stream);
  const std::uint32_t rate = opened->rate;
  sh.output_open.store(true, std::memory_order_release);
  // Reset before the input attempt; only a started input raises it again, so the answer reports 0
  // channels otherwise.
  sh.input_channels.store(0, std::memory_order_release);

  std::shared_ptr<io_driver::Device> in_dev;
  // Unlike the output, a named input that cannot be found is not replaced by the default one. With
  // "none" no device is looked for, and the answer then holds a null input.
  if (input_name) {
    if (*input_name != "none") {
      if (auto found = find_device(hst, *input_name, Direction::input)) in_dev = *found;
    }
  } else {
    in_dev = hst.default_input();
  }
  OpenedInput in;
  if (in_dev) {
    in = open_input(*in_dev, shared_, rate, buffer);
    if (in.stream) input_ = std::move(in.stream);
  }

  // The actual values are stored, not the wishes. If the device refused the buffer, the text
  // "device default" stands in place of a number.
  json answer = {
      {"driver", driver},
      {"output", out_name},
      {"output_channels", opened->channels},
      {"input", in.name},
      {"input_channels", sh.input_channels.load(std::memory_order_acquire)},
      {"input_error", in.error},
      {"input_converted_from", in.converted_from},
      {"sample_rate", rate},
      {"buffer_size", opened->device_default_buffer ? json("device default") : json(buffer)},
      {"sample_format", std::string(io_driver::format_name(opened->format))},
  };
  *current_ = answer;
  return answer;
}

void IoState::sync_midi() {
  // Without a probe client nothing is known about the sources: the connections stay as they are.
  const std::optional<std::vector<std::string>> listed = io_driver::midi_sources("tembrix-probe");
  // An absent list differs from an empty one: the empty list continues and drops every connection.
  if (!listed) return;
  const std::vector<std::string>& display = *listed;
  const std::vector<std::string> names = unique_source_names(display);
  // A source unplugged and plugged in again since the last look keeps its name but not our
  // connection: it is dropped here and opened again below like a new one.
  std::vector<const io_driver::MidiInput*> held;
  for (const MidiConnection& c : midi_) held.push_back(c.input.get());
  // The answers are matched to midi_ by index below, so midi_ must not change until the loop is
  // done.
  const std::vector<bool> alive = io_driver::MidiInput::alive(held);
  std::vector<MidiConnection> kept;
  for (std::size_t i = 0; i < midi_.size(); ++i) {
    MidiConnection& c = midi_[i];
    const bool gone = std::find(names.begin(), names.end(), c.name) == names.end() || !alive[i];
    // Detaching happens before the old list is replaced, so the port is still open at that moment.
    if (gone && c.daw) link_->detach();
    if (!gone) kept.push_back(std::move(c));
  }
  // Dropped connections close here, before the loop below opens replacements under the same names.
  midi_ = std::move(kept);
  std::map<std::string, std::size_t, std::less<>> occurrence;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Counts from 0 per display name, and before the held check, so connected sources advance it
    // too: with "Keys" already open, the second "Keys" is opened as occurrence 1.
    const std::size_t k = occurrence[display[i]]++;
    const bool held =
        std::any_of(midi_.begin(), midi_.end(), [&](const auto& c) { return c.name == names[i]; });
    if (held) continue;
    if (kontrol::is_daw_port(display[i])) {
      // The keyboard's DAW port speaks to its link, never to the tracks.
      auto input = io_driver::MidiInput::open(
          display[i], k, "tembrix", "tembrix-kontrol-in",
          [link = link_](const unsigned char* bytes, std::size_t n) { link->on_midi(bytes, n); });
      // A source that fails to open is not recorded, so the next sync tries it again.
      if (!input) continue;
      link_->attach(display[i]);
      midi_.push_back({names[i], std::move(*input), true});
      continue;
    }
    // The id is made from the unique name, the same name midi_json reports, not from the display
    // name.
    const std::uint8_t port = midi_route::port_id(names[i]);
    // The callback owns a share of the state, so the state lives at least as long as the callback.
    std::shared_ptr<Shared> shared = shared_;
    auto input = io_driver::MidiInput::open(display[i], k, "tembrix", "tembrix-in",
                                            [shared, port](const unsigned char* bytes, std::size_t n) {
                                              midi_in::input_callback(*shared, port, bytes, n);
                                            });
    if (input) midi_.push_back({names[i], std::move(*input)});
  }
}

void IoState::poll_midi() {
  bool look = false;
  // A vanished server is handled first, so that a restarted one can get a new watch in the same
  // tick.
  if (jack_watch_ && jack_watch_->gone()) {
    jack_watch_.reset();
    look = true;
  }
  if (!jack_watch_) jack_watch_ = io_driver::JackWatch::open();  // a server that started
  if (jack_watch_ && jack_watch_->changed()) look = true;
  auto alsa = io_driver::alsa_source_ports();
  // alsa_seen_ starts unset, so the first list obtained counts as a change.
  if (alsa != alsa_seen_) {
    alsa_seen_ = std::move(alsa);
    look = true;
  }
  if (look) sync_midi();
}

json IoState::devices_json() {
  json out = json::object();
  const std::string driver = current_driver();
  out["driver"] = driver;
  json drivers = json::array();
  for (const auto& d : io_driver::drivers()) drivers.push_back(io_driver::driver_json(d));
  out["drivers"] = std::move(drivers);
  out["inputs"] = json::array();
  out["outputs"] = json::array();
  // If the host cannot be opened, both lists stay empty and the rest of the answer is still given.
  if (auto h = host(driver)) {
    auto [inputs, outputs] = io_driver::list(**h, driver, "");
    out["inputs"] = std::move(inputs);
    out["outputs"] = std::move(outputs);
  }
  if (current_->is_null()) {
    out["current"] = nullptr;
  } else {
    // The edits go into a copy, so the stored configuration keeps the lost device's name and a
    // later configure asks for it again.
    json cur = *current_;
    // An output whose device vanished while playing is reported as lost, not as open.
    const std::string open_output = string_of(cur, "output").value_or("");
    // A failed configure also ends up here, since it clears output_open but leaves the earlier
    // configuration in place.
    if (!open_output.empty() && !shared_->output_open.load(std::memory_order_acquire)) {
      cur["output"] = "";
      cur["lost"] = true;
      cur["error"] = io_driver::io_fail::friendly(
          "The requested device is no longer available. For example, it has been unplugged.", open_output);
    }
    // Stored in microseconds, reported in milliseconds: 5300 becomes 5.3.
    cur["input_latency_ms"] = shared_->input_latency_us.load() / 1000.0;
    cur["output_latency_ms"] = shared_->output_latency_us.load() / 1000.0;
    out["current"] = std::move(cur);
  }
  return out;
}

json IoState::midi_json() const {
  json names = json::array();
  // DAW ports are left out because their input goes to the link and no track can listen to them.
  for (const auto& c : midi_)
    if (!c.daw) names.push_back(c.name);
  return {{"connected", names}, {"inputs", names}};
}

}  // namespace io
