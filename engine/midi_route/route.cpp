/*
 * Hands out small stable ids for source names from one process-wide table, and tells whether a
 * project's mappings claim a controller movement. Syncing a filter registers the ports its
 * mappings name, so a mapping and a source that asks for the same name later meet under one id.
 */
#include "engine/midi_route/route.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <tuple>

#include "engine/model/project.h"

namespace midi_in {
namespace {

struct PortTable {
  std::mutex mutex;
  std::vector<std::string> names;
};
PortTable& ports() {
  static PortTable table;
  return table;
}

}  // namespace

std::uint8_t port_id(std::string_view name) {
  PortTable& t = ports();
  std::lock_guard lock(t.mutex);
  for (std::size_t i = 0; i < t.names.size(); ++i) {
    if (t.names[i] == name) return static_cast<std::uint8_t>(i);
  }
  if (t.names.size() >= k_any_port) return k_any_port;
  t.names.emplace_back(name);
  return static_cast<std::uint8_t>(t.names.size() - 1);
}

std::optional<std::string> port_name(std::uint8_t id) {
  PortTable& t = ports();
  std::lock_guard lock(t.mutex);
  if (id >= t.names.size()) return std::nullopt;
  return t.names[id];
}

void ControlFilter::sync(const model::Project& project) {
  std::vector<Triple> triples;
  triples.reserve(project.midi_map.size());
  for (const model::MidiMap& m : project.midi_map) {
    triples.push_back({m.port ? port_id(*m.port) : k_any_port, m.ch, m.cc});
  }
  // Taken only once the new list is complete, since port_id locks the table's mutex; readers are
  // held up for a compare and a move at most.
  std::unique_lock lock(mutex_);
  if (triples_ != triples) triples_ = std::move(triples);
}

bool ControlFilter::mapped(std::uint8_t port, std::uint8_t ch, std::uint8_t cc) const noexcept {
  std::shared_lock lock(mutex_);
  for (const Triple& t : triples_) {
    if ((t.port == k_any_port || t.port == port) && t.cc == cc && (t.ch == 0 || t.ch == ch)) return true;
  }
  return false;
}

}  // namespace midi_in
