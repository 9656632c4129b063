#pragma once
// MIDI input routing: every message from an ordinary MIDI source either goes to the tracks
// (through the live-MIDI ring of the shared audio state) or, when it is a controller
// movement that a mapping claims or that MIDI learn waits for, to the MIDI control thread.
// Also the process-wide port table: each source name gets a small id for the life of the
// process, which live MIDI carries and tracks filter on.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
}
namespace io {
class Shared;
}
namespace model {
struct Project;
}

namespace midi_in {

// The port id that stands for no id (a full table), and for "any port" in mappings.
inline constexpr std::uint8_t k_any_port = 255;

// Any thread; takes the table's mutex. The name's id, registering a new name; 255 when the
// table already holds 255 names.
std::uint8_t port_id(std::string_view name);
// Any thread. The name registered under `id`, or none.
std::optional<std::string> port_name(std::uint8_t id);

// A controller movement on its way to the control thread.
struct Hit {
  std::uint8_t port = k_any_port;
  std::uint8_t ch = 1;  // 1..16
  std::uint8_t cc = 0;  // 0..119
  std::uint8_t value = 0;
  bool operator==(const Hit&) const = default;
};

// Any thread (the graph sync, under the engine lock). Rebuilds the mapped-controller filter
// from the project's MIDI map.
void sync(const model::Project& project);

// MIDI input threads; never waits. True when the message belongs to the control path (a
// mapped controller, or any controller below 120 while learning); it is then offered to the
// control queue and must not reach the tracks.
bool on_cc(std::uint8_t port, const std::uint8_t* bytes, std::size_t n) noexcept;

// MIDI input threads; never waits. The input callback of one ordinary source.
void input_callback(io::Shared& shared, std::uint8_t port, const std::uint8_t* bytes, std::size_t n) noexcept;

// The learn flag: read without a lock by the input callbacks, the control thread and the
// command entry.
bool learning() noexcept;
void set_learning(bool on) noexcept;

// The control queue: one per process, made by the first open_queue; 4096 hits. Offering
// never waits and drops the hit when the queue is full or does not exist.
bool offer(const Hit& hit) noexcept;
// Makes the queue; false when it existed already (a second engine starts no second thread).
bool open_queue();
// Control thread only. The next hit, waiting at most `timeout`; none on time-out.
std::optional<Hit> receive(std::chrono::milliseconds timeout);
// Control thread only. The next queued hit without waiting.
std::optional<Hit> try_receive();

// The hook the command entry runs after a track_set or fx_set (not sent by a controller)
// succeeded while learning is armed: it makes the moved control the pending learn target.
// Installed by the MIDI learn module; none until then. Called with no lock held.
using TouchHook = void (*)(engine::Engine& engine, std::string_view name, const nlohmann::json& args);
void install_touch_hook(TouchHook hook) noexcept;
TouchHook touch_hook() noexcept;

}  // namespace midi_in
