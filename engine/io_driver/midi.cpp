#include "engine/io_driver/midi.h"

#include <RtMidi.h>

#include "engine/io_driver/alsa_probe.h"
#include "engine/io_driver/jack_probe.h"

namespace io_driver {
namespace {

// The MIDI APIs to ask now: ALSA only with a sequencer (RtMidi would print and throw), JACK
// only with a running server, since RtMidi's JACK backend is not safe without one.
std::vector<RtMidi::Api> usable_apis() {
  std::vector<RtMidi::Api> compiled;
  RtMidi::getCompiledApi(compiled);
  std::vector<RtMidi::Api> out;
  for (RtMidi::Api api : compiled) {
    if (api == RtMidi::LINUX_ALSA && alsa_sequencer_present()) out.push_back(api);
    if (api == RtMidi::UNIX_JACK && jack_server_running()) out.push_back(api);
  }
  return out;
}

// RtMidi reports problems here once a client exists; they are not ours to print.
void ignore_error(RtMidiError::Type, const std::string&, void*) {}

template <class Port>
std::unique_ptr<Port> make_client(RtMidi::Api api, std::string_view client_name) {
  try {
    auto port = std::make_unique<Port>(api, std::string(client_name));
    port->setErrorCallback(&ignore_error, nullptr);
    return port;
  } catch (const std::exception&) {
    return nullptr;  // no sequencer: no sources
  }
}

template <class Port>
std::optional<std::vector<std::string>> port_names(std::string_view client_name) {
  std::vector<std::string> out;
  bool asked = false;
  for (RtMidi::Api api : usable_apis()) {
    auto client = make_client<Port>(api, client_name);
    if (!client) continue;
    try {
      const unsigned n = client->getPortCount();
      asked = true;
      for (unsigned i = 0; i < n; ++i) {
        const std::string name = client->getPortName(i);
        if (!name.empty()) out.push_back(midi_display_name(name));
      }
    } catch (const std::exception&) {
    }
  }
  if (!asked) return std::nullopt;
  return out;
}

// Finds the `occurrence`-th port of that display name and opens it as `port_name`; the
// client comes back open, or nothing when there is no such port.
template <class Port>
util::Result<std::unique_ptr<Port>> open_port(std::string_view what, std::string_view name,
                                              std::size_t occurrence, std::string_view client_name,
                                              std::string_view port_name) {
  for (RtMidi::Api api : usable_apis()) {
    auto client = make_client<Port>(api, client_name);
    if (!client) continue;
    try {
      const unsigned n = client->getPortCount();
      for (unsigned i = 0; i < n; ++i) {
        if (midi_display_name(client->getPortName(i)) != name) continue;
        if (occurrence-- > 0) continue;
        client->openPort(i, std::string(port_name));
        if (!client->isPortOpen())
          return util::fail("the MIDI " + std::string(what) + " " + std::string(name) +
                            " could not be connected");
        return client;
      }
    } catch (const std::exception& e) {
      return util::fail("the MIDI " + std::string(what) + " " + std::string(name) +
                        " could not be connected (" + e.what() + ")");
    }
  }
  return util::fail("the MIDI " + std::string(what) + " " + std::string(name) + " is not available");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string midi_display_name(std::string_view port_name) {
  // Strip " <digits>:<digits>" at the end.
  std::size_t end = port_name.size();
  std::size_t i = end;
  while (i > 0 && is_digit(port_name[i - 1])) --i;
  if (i == end || i == 0 || port_name[i - 1] != ':') return std::string(port_name);
  std::size_t colon = --i;
  while (i > 0 && is_digit(port_name[i - 1])) --i;
  if (i == colon || i == 0 || port_name[i - 1] != ' ') return std::string(port_name);
  return std::string(port_name.substr(0, i - 1));
}

std::optional<std::vector<std::string>> midi_sources(std::string_view client_name) {
  return port_names<RtMidiIn>(client_name);
}

std::optional<std::vector<std::string>> midi_destinations(std::string_view client_name) {
  return port_names<RtMidiOut>(client_name);
}

struct MidiInput::Impl {
  std::unique_ptr<RtMidiIn> in;
  Callback callback;

  static void deliver(double, std::vector<unsigned char>* message, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (message != nullptr && !message->empty()) self->callback(message->data(), message->size());
  }
};

MidiInput::MidiInput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MidiInput::~MidiInput() {
  if (impl_ && impl_->in) {
    try {
      impl_->in->cancelCallback();
      impl_->in->closePort();
    } catch (const std::exception&) {
    }
  }
}

util::Result<std::unique_ptr<MidiInput>> MidiInput::open(std::string_view source, std::size_t occurrence,
                                                         std::string_view client_name,
                                                         std::string_view port_name, Callback callback) {
  auto port = open_port<RtMidiIn>("source", source, occurrence, client_name, port_name);
  if (!port) return util::fail(port.error());
  auto impl = std::make_unique<Impl>();
  impl->callback = std::move(callback);
  try {
    (*port)->ignoreTypes(false, true, true);  // keep system-exclusive, drop clock and active sensing
    (*port)->setCallback(&Impl::deliver, impl.get());
  } catch (const std::exception& e) {
    return util::fail("the MIDI source " + std::string(source) + " could not be connected (" + e.what() +
                      ")");
  }
  impl->in = std::move(*port);
  return std::unique_ptr<MidiInput>(new MidiInput(std::move(impl)));
}

struct MidiOutput::Impl {
  std::unique_ptr<RtMidiOut> out;
  bool failed = false;

  static void note_error(RtMidiError::Type type, const std::string&, void* user) {
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
      static_cast<Impl*>(user)->failed = true;
  }
};

MidiOutput::MidiOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MidiOutput::~MidiOutput() {
  if (impl_ && impl_->out) {
    try {
      impl_->out->closePort();
    } catch (const std::exception&) {
    }
  }
}

util::Result<std::unique_ptr<MidiOutput>> MidiOutput::open(std::string_view destination,
                                                           std::size_t occurrence,
                                                           std::string_view client_name,
                                                           std::string_view port_name) {
  auto port = open_port<RtMidiOut>("destination", destination, occurrence, client_name, port_name);
  if (!port) return util::fail(port.error());
  auto impl = std::make_unique<Impl>();
  impl->out = std::move(*port);
  impl->out->setErrorCallback(&Impl::note_error, impl.get());
  return std::unique_ptr<MidiOutput>(new MidiOutput(std::move(impl)));
}

bool MidiOutput::send(const unsigned char* bytes, std::size_t n) {
  if (n == 0) return false;
  impl_->failed = false;
  try {
    impl_->out->sendMessage(bytes, n);
    return !impl_->failed;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace io_driver
