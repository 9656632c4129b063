#pragma once
// The audio io thread "tembrix-io": the one owner of the audio and MIDI devices. The engine
// sends it requests over one channel and, for requests with an answer, waits on a reply that
// came with the request. Requests are answered strictly one at a time in arrival order.

#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "engine/commands/cmd_result.h"
#include "engine/io/audio_config.h"

namespace engine {
class Engine;
}

namespace io {

class Shared;

// The engine's end of the request channel. Dropping the last one sends Stop and waits for
// the thread to close its streams and end.
class Link {
 public:
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Any thread but the io thread; each blocks until the io thread answers.
  commands::CmdResult configure(const AudioConfig& config);
  // An empty object when the io thread cannot be reached.
  nlohmann::json devices();
  nlohmann::json midi_devices();
  commands::CmdResult control_panel();
  // Asks the thread to end (as dropping the link does); later requests find it gone.
  void stop();

  struct Channel;

 private:
  friend std::shared_ptr<Link> spawn(std::shared_ptr<Shared> shared);
  Link() = default;
  std::shared_ptr<Channel> channel_;
};

// Starts the io thread with the shared audio state; it first connects the MIDI inputs.
std::shared_ptr<Link> spawn(std::shared_ptr<Shared> shared);

// The engine operations that talk to the io thread through the engine's link. Any thread but
// the io thread; block until answered. Without a link: the closed-channel answers.
commands::CmdResult configure_audio(engine::Engine& engine, const AudioConfig& config);
nlohmann::json devices(engine::Engine& engine);
nlohmann::json midi_devices(engine::Engine& engine);
commands::CmdResult audio_control_panel(engine::Engine& engine);

}  // namespace io
