#pragma once
// The plugin presets of the sound catalogue: every preset the preset side knows, except those
// whose stored check failed, with the words that find them.

#include <vector>

#include "engine/sounds/item.h"

namespace engine {
class Engine;
}
namespace presets::cmds {
struct Catalogue;
}

namespace sounds {

// Nothing when no plugin host is installed; else the entries of `presets::cmds::gather_presets`.
std::vector<Item> plugin_presets(engine::Engine& engine);

// The entries for what the preset side knows. Takes the store's lock while it reads it.
std::vector<Item> plugin_preset_items(const presets::cmds::Catalogue& known);

}  // namespace sounds
