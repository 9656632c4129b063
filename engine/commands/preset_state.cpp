#include <algorithm>
#include <atomic>
#include <mutex>

#include "engine/commands/preset_cmds.h"
#include "engine/commands/preset_indexer.h"
#include "engine/engine/engine.h"
#include "engine/host_seam/programs.h"
#include "engine/presets/discovery.h"
#include "engine/presets/preset_host.h"
#include "engine/presets/store.h"

namespace commands::presets {

// The preset store, sources and search this module answers from.
using namespace ::presets;
namespace {

// Each engine's preset state, found by the engine's liveness flag so that an engine made
// where an ended one stood never inherits its store.
struct PresetSlot {
  std::weak_ptr<std::atomic<bool>> owner;
  Shared shared;
};

std::mutex& preset_slots_mutex() {
  static std::mutex m;
  return m;
}

std::vector<PresetSlot>& preset_slots() {
  static std::vector<PresetSlot> slots;
  return slots;
}

}  // namespace

Shared shared_of(engine::Engine& engine) {
  const std::shared_ptr<std::atomic<bool>>& alive = engine.alive();
  std::lock_guard lock(preset_slots_mutex());
  std::vector<PresetSlot>& slots = preset_slots();
  std::erase_if(slots, [](const PresetSlot& s) { return s.owner.expired(); });
  for (const PresetSlot& s : slots) {
    if (s.owner.lock() == alive) return s.shared;
  }
  Shared fresh{std::make_shared<store::Store>(), std::make_shared<sources::FileCache>(),
               std::make_shared<CurrentPresets>(), std::make_shared<indexer::Indexer>()};
  slots.push_back({alive, fresh});
  return fresh;
}

void use_preset_dir(engine::Engine& engine, const std::filesystem::path& dir) {
  const std::shared_ptr<store::Store> store = shared_of(engine).store;
  std::lock_guard lock(store->mutex());
  store->open(dir);
}

std::shared_ptr<PresetHost> preset_host(engine::Engine& engine) {
  std::shared_ptr<engine::PluginHost> host;
  {
    const engine::ReadGuard state = engine.read_state();
    host = state->plugin_host;
  }
  return engine::preset_host_of(host.get());
}

std::vector<PluginEntry> installed(engine::Engine& engine) {
  const std::shared_ptr<PresetHost> lab = preset_host(engine);
  std::vector<PluginEntry> out;
  if (!lab) return out;
  for (const host::PluginInfo& p : lab->plugins())
    out.push_back(PluginEntry{p.uid, p.name, p.format, p.version, p.is_instrument});
  return out;
}

}  // namespace commands::presets
