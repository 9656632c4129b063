#pragma once
// MIDI sources and input connections through the ALSA sequencer and, when a JACK server
// runs, JACK. With neither there are simply no sources: nothing here fails loudly or
// crashes for want of a MIDI system.
//
// Sources are named by their display name: the ALSA "client:port" name without its
// numeric address, which changes from session to session. Two sources may share a display
// name; they are told apart by their order.
// Io thread; the input callback runs on the MIDI API's own thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace io_driver {

// Display names of every MIDI source of the system, in the system's order, asked through
// a client named `client_name`; nothing when no MIDI client could be made to ask.
std::optional<std::vector<std::string>> midi_sources(std::string_view client_name);

// Display names of every MIDI destination of the system, in the system's order; nothing
// when no MIDI client could be made to ask.
std::optional<std::vector<std::string>> midi_destinations(std::string_view client_name);

// The full names of the ALSA sequencer's MIDI sources, addresses included, in its order;
// nothing without a sequencer. Cheap enough to ask every few seconds.
std::optional<std::vector<std::string>> alsa_source_ports();

// An ALSA port name without its trailing " <client>:<port>" address.
std::string midi_display_name(std::string_view port_name);

class MidiInput {
 public:
  // One whole MIDI message per call (system-exclusive included).
  using Callback = std::function<void(const unsigned char* bytes, std::size_t n)>;

  // Creates a client `client_name` with an input port `port_name` connected to the source
  // that is the `occurrence`-th (from 0) with display name `source`.
  static util::Result<std::unique_ptr<MidiInput>> open(std::string_view source, std::size_t occurrence,
                                                       std::string_view client_name,
                                                       std::string_view port_name, Callback callback);
  ~MidiInput();
  MidiInput(const MidiInput&) = delete;
  MidiInput& operator=(const MidiInput&) = delete;

  // For each input whether it still hears the very source it connected to, which a source
  // unplugged and plugged in again under the same name is not: over JACK our port is still
  // connected to the source's port, over ALSA the source's port name (which carries the
  // sequencer's client number) is still listed. An input nothing can be learnt about counts
  // as alive. Asks without starting a JACK server.
  static std::vector<bool> alive(const std::vector<const MidiInput*>& inputs);

  struct Impl;

 private:
  explicit MidiInput(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class MidiOutput {
 public:
  // Creates a client `client_name` with an output port `port_name` connected to the
  // `occurrence`-th (from 0) destination with display name `destination`.
  static util::Result<std::unique_ptr<MidiOutput>> open(std::string_view destination, std::size_t occurrence,
                                                        std::string_view client_name,
                                                        std::string_view port_name);
  ~MidiOutput();
  MidiOutput(const MidiOutput&) = delete;
  MidiOutput& operator=(const MidiOutput&) = delete;

  // Sends one whole message; false when the system would not take it. Callers serialise.
  bool send(const unsigned char* bytes, std::size_t n);

  struct Impl;

 private:
  explicit MidiOutput(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace io_driver
