#pragma once
// Whether a JACK server is running, asked without starting one. RtMidi's JACK backend
// crashes when no server runs, and a JACK client would otherwise try to start a server, so
// every JACK use in this layer asks here first. The server name is the default one
// ($JACK_DEFAULT_SERVER, else "default").

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace io_driver {

bool jack_server_running() noexcept;

// The full names of the ports connected to the port `port` ("client:port"), asked through a
// probe client that never starts a server; nothing when no server answers or there is no
// such port.
std::optional<std::vector<std::string>> jack_connections(const std::string& port);

// For each pair of full port names whether the two are connected, asked through one probe
// client; every answer false when no server answers.
std::vector<bool> jack_connected(const std::vector<std::pair<std::string, std::string>>& pairs);

// A client "tembrix-probe" that stays open to hear other programs' clients and ports come and
// go, so that looking for new MIDI sources costs nothing while nothing changed. Made and asked
// on one thread; JACK calls back on its own.
class JackWatch {
 public:
  // Opens the watching client when a server runs, never starting one; nothing otherwise.
  static std::unique_ptr<JackWatch> open();
  ~JackWatch();
  JackWatch(const JackWatch&) = delete;
  JackWatch& operator=(const JackWatch&) = delete;

  // Whether another program's client or port came or went since the last call (true at
  // first), or the server went away.
  bool changed() noexcept;
  // Whether the server went away; the watch is of no more use then.
  bool gone() const noexcept;

  struct State;

 private:
  explicit JackWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace io_driver
