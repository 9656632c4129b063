/*
 * Turns the known plugin presets into catalogue items, each with a search text and a short
 * description. It first asks the engine whether a plugin host exists, then gathers the presets and
 * builds the items under the store's lock.
 */
#include "engine/sounds/plugin_presets.h"

#include <mutex>
#include <optional>
#include <string>

#include "engine/commands/preset_cmds.h"
#include "engine/engine/engine.h"
#include "engine/presets/descriptors.h"
#include "engine/presets/store.h"

namespace sounds {

std::vector<Item> plugin_presets(engine::Engine& engine) {
  bool has_host = false;
  {
    // The guard ends with this block, so this function no longer holds the engine's state while
    // the presets are gathered.
    const engine::ReadGuard state = engine.read_state();
    has_host = state->plugin_host != nullptr;
  }
  if (!has_host) return {};
  return plugin_preset_items(presets::cmds::gather_presets(engine, false));
}

std::vector<Item> plugin_preset_items(const presets::cmds::Catalogue& known) {
  std::vector<Item> out;
  // Comes before the lock, so `store` is dereferenced only when there are entries.
  if (known.entries.empty()) return out;
  const std::lock_guard store_lock(known.store->mutex());
  for (const presets::PresetRef* entry : known.entries) {
    const presets::PresetRef& ref = *entry;
    // Snapshots and browsed names are the plugin's own state, so they always load; anything
    // else is as checked as the store says for the installed version of its plugin.
    bool checked = ref.kind == "snapshot" || ref.kind == "browser";
    if (!checked) {
      const presets::PluginEntry* plugin = nullptr;
      for (const presets::PluginEntry& p : known.plugins) {
        if (p.uid == ref.uid) {
          plugin = &p;
          break;
        }
      }
      // A preset whose plugin is not in the list, or that has no stored verdict, stays listed and
      // is marked as not checked yet; only a stored failure drops it.
      if (plugin != nullptr) {
        const std::optional<bool> verdict = known.store->check_of(plugin->uid, plugin->version, ref.kind);
        if (verdict && !*verdict) continue;
        checked = verdict.has_value();
      }
    }
    std::string tags = ref.source + (ref.instrument ? " instrument" : " effect");
    for (const std::string& folder : ref.folder) tags += " " + folder;
    for (const std::string& word : ref.tags) tags += " " + word;
    const auto& heard = known.store->index.heard;
    if (const auto h = heard.find(ref.id); h != heard.end()) {
      for (const std::string& word : presets::descriptors::words(h->second.desc, ref.instrument))
        tags += " " + word;
    }
    std::string about = ref.plugin + " \u00b7 " + std::string(presets::cmds::source_label(ref.source));
    if (!checked) about += " (not checked yet)";
    out.push_back(
        Item{ref.id, ref.name, ref.plugin, std::move(tags), std::move(about), "plugin_preset", true});
  }
  return out;
}

}  // namespace sounds
