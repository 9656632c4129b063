#include "engine/sounds/plugin_presets.h"

#include <mutex>
#include <optional>
#include <string>

#include "engine/engine/engine.h"
#include "engine/presets/cmds.h"
#include "engine/presets/descriptors.h"

namespace sounds {

std::vector<Item> plugin_presets(engine::Engine& engine) {
  bool has_host = false;
  {
    const engine::StateGuard state = engine.lock_state();
    has_host = state->plugin_host != nullptr;
  }
  if (!has_host) return {};
  return plugin_preset_items(presets::cmds::all_refs(engine));
}

std::vector<Item> plugin_preset_items(const presets::cmds::AllRefs& known) {
  std::vector<Item> out;
  if (known.refs.empty()) return out;
  const std::lock_guard store_lock(known.store->mutex());
  for (const presets::PresetRef& ref : known.refs) {
    // Snapshots are the plugin's own state, so they always load; anything else is as checked
    // as the store says for the installed version of its plugin.
    bool checked = ref.kind == "snapshot";
    if (!checked) {
      const presets::PluginEntry* plugin = nullptr;
      for (const presets::PluginEntry& p : known.plugins) {
        if (p.key == ref.plugin_key) {
          plugin = &p;
          break;
        }
      }
      if (plugin != nullptr) {
        const std::optional<bool> verdict = known.store->check_of(plugin->key, plugin->version, ref.path);
        if (verdict && !*verdict) continue;
        checked = verdict.has_value();
      }
    }
    std::string tags = ref.kind + (ref.instrument ? " instrument" : " effect");
    for (const std::string& folder : ref.bank) tags += " " + folder;
    for (const std::string& word : ref.words) tags += " " + word;
    const auto& heard = known.store->descriptions();
    if (const auto desc = heard.find(ref.id); desc != heard.end()) {
      for (const std::string& word : presets::descriptors::words(desc->second, ref.instrument)) tags += " " + word;
    }
    std::string about = ref.plugin_name + " \u00b7 " + std::string(presets::cmds::source_label(ref.kind));
    if (!checked) about += " (not checked yet)";
    out.push_back(Item{ref.id, ref.name, ref.plugin_name, std::move(tags), std::move(about), "plugin_preset", true});
  }
  return out;
}

}  // namespace sounds
