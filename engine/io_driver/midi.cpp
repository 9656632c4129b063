/*
 * Lists, opens and watches MIDI ports through RtMidi, making a new client for each API that can be
 * used at that moment. Listing and opening walk the APIs and ports in the same order and compare
 * display names, so a name and its position in the list lead back to a port. An opened input also
 * keeps full port names, which alive() later checks against the system to tell a source from its
 * restarted namesake. RtMidi's exceptions are caught here and become an empty optional, a failed
 * result or false.
 */
#include "engine/io_driver/midi.h"

#include <RtMidi.h>

#include <algorithm>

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
  // APIs other than these two are left out even when compiled in.
  for (RtMidi::Api api : compiled) {
    if (api == RtMidi::LINUX_ALSA && alsa_sequencer_present()) out.push_back(api);
    if (api == RtMidi::UNIX_JACK && jack_server_running()) out.push_back(api);
  }
  return out;
}

// RtMidi reports problems here once a client exists; they are not ours to print.
void ignore_error(RtMidiError::Type, const std::string&, void*) {}

// The constructor reports failure by throwing, which is caught here. Once the error callback is
// set, RtMidi calls it instead of throwing, so later code has to check the outcome itself.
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

// An empty list means that an API answered and has no ports; nothing means that none could be
// asked. Names gathered before an exception are kept, and the next API is still tried.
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

// An opened client and what tells its source back from a restarted one: the API, the
// source's full port name and, over JACK, the full name of our own port.
template <class Port>
struct Opened {
  std::unique_ptr<Port> client;
  RtMidi::Api api = RtMidi::UNSPECIFIED;
  std::string source_port;
  std::string own_port;
};

// The port a JACK open just made: among the source's connections the new one named
// `port_name`.
std::string own_jack_port(const std::vector<std::string>& before, const std::string& source,
                          std::string_view port_name) {
  // With the port name "in" the tail is ":in", which matches "client:in" but not ":in" alone, as a
  // client name must come before it.
  const std::string tail = ":" + std::string(port_name);
  for (const std::string& p : jack_connections(source).value_or(std::vector<std::string>{})) {
    const bool named = p.size() > tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0;
    // Another client may already have a port of the same name on this source, so ports listed in
    // `before` are passed over.
    if (named && std::find(before.begin(), before.end(), p) == before.end()) return p;
  }
  return {};
}

// Finds the `occurrence`-th port of that display name and opens it as `port_name`; the
// client comes back open, or nothing when there is no such port.
template <class Port>
util::Result<Opened<Port>> open_port(std::string_view what, std::string_view name, std::size_t occurrence,
                                     std::string_view client_name, std::string_view port_name) {
  // `occurrence` is not reset between APIs. If it is 1 and ALSA has one port of that name, that
  // port brings it down to 0 and the first match over JACK is opened.
  for (RtMidi::Api api : usable_apis()) {
    auto client = make_client<Port>(api, client_name);
    if (!client) continue;
    try {
      const unsigned n = client->getPortCount();
      for (unsigned i = 0; i < n; ++i) {
        const std::string full = client->getPortName(i);
        if (midi_display_name(full) != name) continue;
        if (occurrence-- > 0) continue;
        // This has to be read before openPort, or our own new port would be in the list and
        // own_jack_port would pass it over.
        const std::vector<std::string> before =
            api == RtMidi::UNIX_JACK ? jack_connections(full).value_or(std::vector<std::string>{})
                                     : std::vector<std::string>{};
        client->openPort(i, std::string(port_name));
        // A failed openPort may only have reached ignore_error, so the port itself is asked.
        if (!client->isPortOpen())
          return util::fail("the MIDI " + std::string(what) + " " + std::string(name) +
                            " could not be connected");
        Opened<Port> out{std::move(client), api, full, {}};
        if (api == RtMidi::UNIX_JACK) out.own_port = own_jack_port(before, full, port_name);
        return out;
      }
    } catch (const std::exception& e) {
      // An exception ends the search here; the APIs that remain are not tried.
      return util::fail("the MIDI " + std::string(what) + " " + std::string(name) +
                        " could not be connected (" + e.what() + ")");
    }
  }
  return util::fail("the MIDI " + std::string(what) + " " + std::string(name) + " is not available");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// For "Keys 20:0" the scan steps back over "0" to the colon at 7, then over "20" to 5, finds the
// space at 4 and returns the first 4 characters, "Keys". A name that breaks the pattern at any
// step comes back whole, as "out_1" does because no colon stands before its digits.
std::string midi_display_name(std::string_view port_name) {
  // Strip " <digits>:<digits>" at the end.
  std::size_t end = port_name.size();
  std::size_t i = end;
  while (i > 0 && is_digit(port_name[i - 1])) --i;
  if (i == end || i == 0 || port_name[i - 1] != ':') return std::string(port_name);
  // `i` now stands on the colon; if it has not moved after the next scan, there were no digits
  // before the colon.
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

// Names stay unstripped because alive() compares them with the full name stored at opening. A
// failure must give nothing rather than an empty list, which alive() would read as every ALSA
// source being gone.
std::optional<std::vector<std::string>> alsa_source_ports() {
  if (!alsa_sequencer_present()) return std::nullopt;
  auto client = make_client<RtMidiIn>(RtMidi::LINUX_ALSA, "tembrix-probe");
  if (!client) return std::nullopt;
  try {
    std::vector<std::string> out;
    const unsigned n = client->getPortCount();
    for (unsigned p = 0; p < n; ++p) out.push_back(client->getPortName(p));
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// RtMidi holds this object's address as the callback's user data, so it stays at one place on the
// heap while the owning pointer moves.
struct MidiInput::Impl {
  std::unique_ptr<RtMidiIn> in;
  Callback callback;
  RtMidi::Api api = RtMidi::UNSPECIFIED;
  std::string source_port;  // the source's full port name when it was connected
  std::string own_port;     // over JACK, our input port's full name

  static void deliver(double, std::vector<unsigned char>* message, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (message != nullptr && !message->empty()) self->callback(message->data(), message->size());
  }
};

MidiInput::MidiInput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MidiInput::~MidiInput() {
  if (impl_ && impl_->in) {
    try {
      // Deliveries are stopped before the members go, since `callback` is destroyed before `in`.
      // An exception leaving a destructor would end the program, so it is swallowed.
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
  // The callback must be in place before setCallback below, as messages may arrive on RtMidi's
  // thread from then on.
  impl->callback = std::move(callback);
  impl->api = port->api;
  impl->source_port = port->source_port;
  impl->own_port = port->own_port;
  try {
    port->client->ignoreTypes(false, true, true);  // keep system-exclusive, drop clock and active sensing
    port->client->setCallback(&Impl::deliver, impl.get());
  } catch (const std::exception& e) {
    return util::fail("the MIDI source " + std::string(source) + " could not be connected (" + e.what() +
                      ")");
  }
  impl->in = std::move(port->client);
  return std::unique_ptr<MidiInput>(new MidiInput(std::move(impl)));
}

std::vector<bool> MidiInput::alive(const std::vector<const MidiInput*>& inputs) {
  // Inputs start as alive, so one over JACK whose own port was never found keeps that answer.
  std::vector<bool> out(inputs.size(), true);
  std::vector<std::pair<std::string, std::string>> jack_pairs;
  std::vector<std::size_t> jack_at;
  std::optional<std::vector<std::string>> alsa_ports;  // nothing known: keep them all
  bool alsa_asked = false;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Impl& in = *inputs[i]->impl_;
    if (in.api == RtMidi::UNIX_JACK && !in.own_port.empty()) {
      // A restarted client's port has the old name but none of the old connections.
      jack_pairs.emplace_back(in.own_port, in.source_port);
      jack_at.push_back(i);
    } else if (in.api == RtMidi::LINUX_ALSA) {
      // The sequencer's address in the name changes when the source comes back.
      if (!alsa_asked) {
        // The list is asked for at most once per call, however many ALSA inputs there are.
        alsa_ports = alsa_source_ports();
        alsa_asked = true;
      }
      out[i] = !alsa_ports ||
               std::find(alsa_ports->begin(), alsa_ports->end(), in.source_port) != alsa_ports->end();
    }
  }
  if (!jack_pairs.empty()) {
    const std::vector<bool> linked = jack_connected(jack_pairs);
    // Answers come in the order of the pairs, and `jack_at` leads back to the inputs: for JACK,
    // ALSA, JACK it holds 0 and 2, so linked[1] goes to out[2]. When no server answers, all of
    // these become false.
    for (std::size_t k = 0; k < jack_at.size(); ++k) out[jack_at[k]] = linked[k];
  }
  return out;
}

struct MidiOutput::Impl {
  std::unique_ptr<RtMidiOut> out;
  bool failed = false;

  // Warnings leave the flag alone, so a message that drew only a warning counts as sent.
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
  impl->out = std::move(port->client);
  // Replaces ignore_error from make_client, so that send() can learn of errors that RtMidi reports
  // without throwing.
  impl->out->setErrorCallback(&Impl::note_error, impl.get());
  return std::unique_ptr<MidiOutput>(new MidiOutput(std::move(impl)));
}

bool MidiOutput::send(const unsigned char* bytes, std::size_t n) {
  if (n == 0) return false;
  // Cleared for each message, or one earlier error would make every later send report failure. The
  // flag has no lock, which is why sends must not overlap.
  impl_->failed = false;
  try {
    impl_->out->sendMessage(bytes, n);
    return !impl_->failed;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace io_driver
