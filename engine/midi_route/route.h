#pragma once
// The parts of MIDI input routing that the engine itself uses: the process-wide port table
// (each source name gets a small id for the life of the process, which live MIDI carries and
// tracks filter on), the mapped-controller filter that the graph sync rebuilds and the learn
// flag.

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
namespace model {
struct Project;
}

namespace midi_route {

// The port id that stands for no id (a full table), and for "any port" in mappings.
inline constexpr std::uint8_t k_any_port = 255;

// Any thread; takes the table's mutex. The name's id, registering a new name; 255 when the
// table already holds 255 names.
std::uint8_t port_id(std::string_view name);
// Any thread. The name registered under `id`, or none.
std::optional<std::string> port_name(std::uint8_t id);

// Any thread (the graph sync, under the engine lock). Rebuilds the mapped-controller filter
// from the project's MIDI map.
void sync(const model::Project& project);

// True when a controller movement on (port, channel 1..16, cc) belongs to a mapping.
// MIDI input threads; takes the filter's read lock only.
bool mapped(std::uint8_t port, std::uint8_t ch, std::uint8_t cc) noexcept;

// The learn flag: read without a lock by the input callbacks, the control thread and the
// command entry.
bool learning() noexcept;
void set_learning(bool on) noexcept;

}  // namespace midi_route
