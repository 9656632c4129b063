#pragma once
// What the Tide synthesizer offers, as JSON: the factory presets by category (narrowed by a
// category and query words), the built-in wavetables by group with the user slots and the
// table generators, and every factory and user preset for the sound library. Built anew on
// every call from static data and the Tide user preset folder; command thread.

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/fx_presets.h"
#include "engine/util/result.h"

namespace dsp::tide::patch {

inline constexpr std::array<std::string_view, 12> TABLE_GROUPS = {"analog",   "sync",  "digital", "spectral",
                                                                  "evolving", "vocal", "fm",      "growl",
                                                                  "metallic", "organ", "noise",   "chiptune"};

util::Result<nlohmann::json> presets_json(const std::optional<std::string>& category,
                                          const std::optional<std::string>& query);
nlohmann::json tables_json(const std::optional<std::string>& query);
nlohmann::json all_presets_json();
nlohmann::json user_preset_json(const fx_presets::UserPreset& preset);

}  // namespace dsp::tide::patch
