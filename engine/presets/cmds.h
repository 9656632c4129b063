#pragma once
// What the preset commands offer their neighbours: every preset known, and the labels of the
// preset sources.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/presets/preset_ref.h"
#include "engine/presets/store.h"

namespace engine {
class Engine;
}

namespace presets::cmds {

struct AllRefs {
  std::vector<PluginEntry> plugins;
  std::vector<PresetRef> refs;
  std::shared_ptr<store::Store> store;  // never null
};

// The plugins the preset side knows, their presets, and the shared preset store, optionally
// for one plugin only. This build has no preset index and reads no plugin browsers, so the
// lists are empty and the store holds only what was put into it.
AllRefs all_refs(engine::Engine& engine, std::optional<std::string_view> plugin = std::nullopt);

// The shared preset store.
std::shared_ptr<store::Store> shared_store();

// "VST3 preset", "program", "snapshot", ... for a source kind; "preset" for one not known.
std::string_view source_label(std::string_view kind);

}  // namespace presets::cmds
