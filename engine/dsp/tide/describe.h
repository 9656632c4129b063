#pragma once
// A Tide patch in a few lines of plain text (what plays, the filters, envelopes and LFOs in
// use, each modulation row with its depth in real units, the macros, the effects in chain
// order) with its modulation rows as JSON. Read-only text building; command thread.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>

#include "engine/dsp/tide/parameters.h"
#include "engine/model/param_map.h"

namespace dsp::tide::patch {

// {"free_mod_slots", "mods", "preset", "summary"}.
nlohmann::json describe(const ParamMap& map, const std::optional<std::string>& preset);

std::string env_text(const ParamMap& map, std::size_t env);
std::string mod_line(const ActiveMod& row);
nlohmann::json mod_json(const ActiveMod& row);
std::optional<std::string> macro_line(const ParamMap& map, std::span<const ActiveMod> rows,
                                      std::size_t macro);
std::string fx_summary(const ParamMap& map, std::size_t unit);

}  // namespace dsp::tide::patch
