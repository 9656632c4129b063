#pragma once
// The audio io thread's device state: the hosts it opened, the running output and input
// streams, the MIDI input connections and the current configuration. Only the io thread
// uses it; it is the one place that opens, replaces and closes streams and MIDI ports and
// installs ring ends into the shared audio state.

#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine/io_requests.h"
#include "engine/util/result.h"

namespace io_driver {
class Host;
class Stream;
class MidiInput;
class JackWatch;
}  // namespace io_driver

namespace kontrol {
class Link;
}

namespace io {

class Shared;

class IoState {
 public:
  // Over the engine's real-time state and its keyboard controller link.
  IoState(std::shared_ptr<Shared> shared, std::shared_ptr<kontrol::Link> link);
  ~IoState();
  IoState(const IoState&) = delete;
  IoState& operator=(const IoState&) = delete;

  // Opens the output (which must succeed) and the input (which may fail into
  // "input_error") for the request, filling its gaps from the current configuration.
  // The answer also becomes the current configuration.
  util::Result<nlohmann::json> configure(const AudioConfig& request);

  // The "driver" of the current configuration, else the platform's default driver.
  std::string current_driver() const;
  // Pauses and drops the output, then the input.
  void stop_streams();
  // The cached host of a driver id, opened on first use.
  util::Result<io_driver::Host*> host(std::string_view driver_id);

  // Connects every MIDI source that has no connection yet and drops those that are gone,
  // or that came back under the same name since the last look.
  void sync_midi();
  // The io thread's periodic look: syncs only when the MIDI sources may have changed (a JACK
  // client or port of another program came or went, the ALSA sources differ), so that it
  // costs next to nothing while nothing does.
  void poll_midi();

  // Answers: the device JSON and the MIDI port JSON.
  nlohmann::json devices_json();
  nlohmann::json midi_json() const;
  // The current configuration (null before the first success).
  const nlohmann::json& current() const;

 private:
  struct MidiConnection {
    std::string name;  // the source's unique name
    std::unique_ptr<io_driver::MidiInput> input;
    bool daw = false;  // a keyboard controller's DAW port, heard by its link
  };

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<kontrol::Link> link_;
  std::vector<MidiConnection> midi_;
  std::unique_ptr<io_driver::JackWatch> jack_watch_;   // while a JACK server runs
  std::optional<std::vector<std::string>> alsa_seen_;  // the ALSA sources at the last look
  std::map<std::string, std::unique_ptr<io_driver::Host>, std::less<>> hosts_;
  std::unique_ptr<nlohmann::json> current_;
  std::unique_ptr<io_driver::Stream> output_;
  std::unique_ptr<io_driver::Stream> input_;
};

// Unique names of MIDI sources in the system's order: the k-th source with a display name is
// named, from the second on, "<name> <k>"; a keyboard's DAW port keeps its plain name.
std::vector<std::string> unique_source_names(const std::vector<std::string>& display_names);

}  // namespace io
