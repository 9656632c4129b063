#include "engine/midi_route/route.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <tuple>

#include "engine/model/project.h"

namespace midi_route {
namespace {

struct PortTable {
  std::mutex mutex;
  std::vector<std::string> names;
};
PortTable& ports() {
  static PortTable table;
  return table;
}

struct Triple {
  std::uint8_t port;
  std::uint8_t ch;
  std::uint8_t cc;
  bool operator==(const Triple&) const = default;
};
struct Filter {
  std::shared_mutex mutex;
  std::vector<Triple> triples;
};
Filter& filter() {
  static Filter f;
  return f;
}

std::atomic<bool> g_learning{false};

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

void sync(const model::Project& project) {
  std::vector<Triple> triples;
  triples.reserve(project.midi_map.size());
  for (const model::MidiMap& m : project.midi_map) {
    triples.push_back({m.port ? port_id(*m.port) : k_any_port, m.ch, m.cc});
  }
  Filter& f = filter();
  std::unique_lock lock(f.mutex);
  if (f.triples != triples) f.triples = std::move(triples);
}

bool mapped(std::uint8_t port, std::uint8_t ch, std::uint8_t cc) noexcept {
  Filter& f = filter();
  std::shared_lock lock(f.mutex);
  for (const Triple& t : f.triples) {
    if ((t.port == k_any_port || t.port == port) && t.cc == cc && (t.ch == 0 || t.ch == ch)) return true;
  }
  return false;
}

bool learning() noexcept { return g_learning.load(std::memory_order_acquire); }
void set_learning(bool on) noexcept { g_learning.store(on, std::memory_order_release); }

}  // namespace midi_route
