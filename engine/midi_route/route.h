#pragma once
// The parts of MIDI input routing that the engine itself uses: the process-wide port table
// (each source name gets a small id for the life of the process, which live MIDI carries and
// tracks filter on) and the mapped-controller filter that an engine's graph sync rebuilds.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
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

// Which controller movements belong to the mappings of one engine's project. Each engine
// holds its own, so a scratch engine's project never changes what the user's controllers
// reach.
class ControlFilter {
 public:
  // Any thread (the graph sync, under the engine lock). Rebuilds the filter from the
  // project's MIDI map.
  void sync(const model::Project& project);

  // True when a controller movement on (port, channel 1..16, cc) belongs to a mapping.
  // MIDI input threads; takes the filter's read lock only.
  bool mapped(std::uint8_t port, std::uint8_t ch, std::uint8_t cc) const noexcept;

 private:
  struct Triple {
    std::uint8_t port;
    std::uint8_t ch;
    std::uint8_t cc;
    bool operator==(const Triple&) const = default;
  };
  mutable std::shared_mutex mutex_;
  std::vector<Triple> triples_;
};

}  // namespace midi_in
