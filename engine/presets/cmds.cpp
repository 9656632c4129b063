/*
 * Gives the preset commands one store for the whole process and the display names of source kinds.
 */
#include "engine/presets/cmds.h"

#include <array>
#include <utility>

namespace presets::cmds {

std::shared_ptr<store::Store> shared_store() {
  // Built on the first call and shared by all later ones, so what one caller puts in, the others
  // see.
  static const std::shared_ptr<store::Store> store = std::make_shared<store::Store>();
  return store;
}

AllRefs all_refs(engine::Engine& /*engine*/, std::optional<std::string_view> /*plugin*/) {
  AllRefs out;
  out.store = shared_store();
  return out;
}

std::string_view source_label(std::string_view kind) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> k_labels{{
      {"fxp", "VST2 preset"},
      {"fxb", "VST2 preset"},
      {"vstpreset", "VST3 preset"},
      {"aupreset", "AU preset"},
      {"nksf", "NKS"},
      {"raw", "preset file"},
      {"program", "program"},
      {"browser", "plugin browser"},
      {"snapshot", "snapshot"},
  }};
  for (const auto& [k, label] : k_labels) {
    // Matches the whole text and its case, so "FXP" or "raw:abc" falls through to "preset".
    if (k == kind) return label;
  }
  return "preset";
}

}  // namespace presets::cmds
