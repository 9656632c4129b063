/*
 * Gives the preset commands their per-engine state and a way to the plugin host. shared_of() hands
 * out copies of one set of shared pointers, so every caller works on the same store, cache and
 * indexer. use_preset_dir() points that store at a folder, and installed() lists plugins through
 * preset_host().
 */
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

namespace presets::cmds {

// The preset store, sources and search this module answers from.
using namespace ::presets;

// Each engine's preset state, kept with the engine and released with it.
Shared shared_of(engine::Engine& engine) {
  return *engine.own<Shared>([] {
    return std::make_shared<Shared>(
        Shared{std::make_shared<store::Store>(), std::make_shared<sources::FileCache>(),
               std::make_shared<CurrentPresets>(), std::make_shared<indexer::Indexer>()});
  });
}

void use_preset_dir(engine::Engine& engine, const std::filesystem::path& dir) {
  const std::shared_ptr<store::Store> store = shared_of(engine).preset_store;
  // Held across open(), so no one else holding this mutex sees the store halfway between folders.
  std::lock_guard lock(store->mutex());
  store->open(dir);
}

std::shared_ptr<PresetHost> preset_host(engine::Engine& engine) {
  std::shared_ptr<engine::PluginHost> host;
  {
    const engine::ReadGuard state = engine.read_state();
    // Copied under the read lock so the host stays alive once the lock is released.
    host = state->plugin_host;
  }
  return engine::preset_host_of(host.get());
}

std::vector<PluginEntry> installed(engine::Engine& engine) {
  const std::shared_ptr<PresetHost> lab = preset_host(engine);
  std::vector<PluginEntry> out;
  // No host gives an empty list, not an error.
  if (!lab) return out;
  for (const host::PluginInfo& p : lab->plugins())
    out.push_back(PluginEntry{p.uid, p.name, p.format, p.version, p.is_instrument});
  return out;
}

}  // namespace presets::cmds
