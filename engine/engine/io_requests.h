#pragma once
// The engine's requests to the audio io thread "tembrix-io", the one thread that owns the
// audio and MIDI devices. Requests queue on one channel and are answered in arrival order;
// a caller that expects an answer waits on the reply that travels with its request.
//
// This build has no device layer behind the thread: it answers as a machine without any
// audio output would, so the engine runs headless.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "engine/engine/io_sender.h"
#include "engine/util/cmd_result.h"

namespace io {

class Shared;

// Every field optional: an absent one leaves the choice to the io thread.
struct AudioConfig {
  std::optional<std::string> driver{};
  std::optional<std::string> input{};
  std::optional<std::string> output{};
  std::optional<std::uint32_t> sample_rate{};
  std::optional<std::uint32_t> buffer_size{};
};

struct Configure {
  AudioConfig config;
  std::promise<commands::CmdResult> reply;
};
struct Devices {
  std::promise<nlohmann::json> reply;
};
struct MidiDevices {
  std::promise<nlohmann::json> reply;
};
struct ControlPanel {
  std::promise<commands::CmdResult> reply;
};
struct Stop {};

struct Request {
  std::variant<Configure, Devices, MidiDevices, ControlPanel, Stop> message;
};

// The device side behind the thread: made on the io thread when it starts, asked to answer
// each request in turn (false on Stop) and dropped on that thread before it ends. Made by the
// engine services' factory; without one the thread answers as a machine without audio.
class Server {
 public:
  virtual ~Server() = default;
  virtual bool serve(Request& request) = 0;
  // Called on the io thread about every `k_tick_period` between requests, so devices that
  // come and go are noticed without anyone asking.
  virtual void tick() {}
};
inline constexpr std::chrono::milliseconds k_tick_period{2000};
using ServerFactory = std::function<std::unique_ptr<Server>()>;

// Starts the detached thread "tembrix-io" serving requests until Stop with the server
// `factory` makes (none: no audio). Fails only when the thread cannot be started.
util::Result<RequestSender> spawn(std::shared_ptr<Shared> shared, ServerFactory factory);

// Sends Configure and waits for the answer; "sending on a closed channel" when the thread is
// gone, "receiving on a closed channel" when it ended without answering.
commands::CmdResult configure(const RequestSender& io, AudioConfig config);
// Sends ControlPanel and waits for the answer, with the same channel errors.
commands::CmdResult control_panel(const RequestSender& io);

}  // namespace io
